/*
 * Builds the debug page's environment list and restart button and keeps them in step with the
 * stored "env" setting. The list shows the stored value and follows later changes through the
 * store's watch. Picking an entry goes through choose(), which writes the setting at once and
 * remembers it as this page's choice. updateRestart() shows the button only while that remembered
 * choice equals the stored value. Pressing the button clears "user" and "token", then calls the
 * restart callback.
 */
#include "ui/widgets/DebugSettingsPage.h"

#include "account/AccountSettings.h"
#include "host/SettingsStore.h"
#include "ui/widgets/SettingsRows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kavro {

DebugSettingsPage::DebugSettingsPage(SettingsStore& store, RestartView restartView, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_restartView(std::move(restartView))
{
    setObjectName(QStringLiteral("DebugSettingsPage"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    settingsrows::addHeading(page, this, QStringLiteral("调试"));

    m_list = settingsrows::dropDownList(this);
    m_list->addItem(QStringLiteral("正式环境"), QStringLiteral("prod"));
    m_list->addItem(QStringLiteral("开发环境"), QStringLiteral("dev"));
    settingsrows::addRow(page, this, QStringLiteral("环境"), QString(), m_list);

    m_restart = new QPushButton(QStringLiteral("修改成功，立即重启生效"), this);
    m_restart->setCursor(Qt::PointingHandCursor);
    m_restart->setStyleSheet(
        QStringLiteral("QPushButton { background: #4caf50; color: white; border: none; border-radius: 4px;"
                       " padding: 6px 16px; font-size: 14px; }"
                       "QPushButton:hover { background: #388e3c; }"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 8, 16, 8);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_restart);
    buttonRow->addStretch(1);
    page->addLayout(buttonRow);

    auto showEnv = [this](const Json& env) {
        const QSignalBlocker block(m_list);
        // For example, "prod" selects row 0 and "dev" selects row 1. Null or any other value gives
        // -1, so no row is selected.
        m_list->setCurrentIndex(env == Json("prod") ? 0 : env == Json("dev") ? 1 : -1);
        updateRestart();
    };
    // The stored value is shown once now, and then again on every later change of "env".
    showEnv(m_store.get(settings::env));
    m_store.watch(settings::env, this, showEnv);
    // activated carries the picked row, whose item data is the stored form ("prod" or "dev")
    // rather than the shown label.
    connect(m_list, &QComboBox::activated, this,
        [this](int index) { choose(m_list->itemData(index).toString()); });
    connect(m_restart, &QPushButton::clicked, this, [this] {
        m_store.set(settings::user, nullptr);
        m_store.set(settings::token, nullptr);
        // The callback may be empty. In that case only the two sign-out writes happen.
        if (m_restartView) {
            m_restartView();
        }
    });
}

DebugSettingsPage::~DebugSettingsPage() = default;

void DebugSettingsPage::choose(const QString& env)
{
    // The choice is recorded before the write, so that a notice raised by the write already sees
    // it when it calls updateRestart().
    m_choice = env.toStdString();
    m_store.set(settings::env, *m_choice);
    const QSignalBlocker block(m_list);
    // findData returns -1 for a value that is not in the list, which leaves no row selected.
    m_list->setCurrentIndex(m_list->findData(env));
    updateRestart();
}

void DebugSettingsPage::updateRestart()
{
    // The button stays hidden while nothing was chosen on this visit. For example, after choosing
    // "dev", a later "prod" written from elsewhere hides the button again.
    m_restart->setVisible(m_choice && m_store.get(settings::env) == Json(*m_choice));
}

} // namespace kavro
