#include "ui/widgets/AboutPage.h"

#include "host/SettingsStore.h"
#include "host/SystemVersion.h"
#include "host/ToastQueue.h"
#include "host/UpdateService.h"
#include "host/widgets/InterfaceFonts.h"
#include "ui/widgets/BusyButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kavro {

namespace {

// The texts wrap: a long system version (or any text) in a narrow window takes more lines instead of
// widening the page and pushing the update button out of the card.
QLabel* wrappingText(QWidget* parent, int pixelSize)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* mainText(QWidget* parent)
{
    return wrappingText(parent, 16);
}

QLabel* secondaryText(QWidget* parent)
{
    auto* label = wrappingText(parent, 14);
    label->setStyleSheet(QStringLiteral("color: rgba(127, 127, 127, 1);"));
    return label;
}

QWidget* row(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setMinimumHeight(48);
    return widget;
}

} // namespace

AboutPage::AboutPage(UpdateService& updates, SystemVersion& versions, SettingsStore& store,
    ToastQueue& toasts, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_versions(versions)
    , m_store(store)
    , m_toasts(toasts)
{
    auto* list = new QVBoxLayout(this);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    // 1. Heading row: the whole row takes clicks.
    m_headingRow = new QWidget(this);
    m_headingRow->setObjectName(QStringLiteral("aboutHeading"));
    m_headingRow->setFixedHeight(kPageHeadingRowHeight);
    auto* headingLayout = new QHBoxLayout(m_headingRow);
    headingLayout->setContentsMargins(16, 0, 16, 0);
    auto* heading = new QLabel(QStringLiteral("关于"), m_headingRow);
    heading->setFont(pageHeadingFont(heading->font()));
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    headingLayout->addWidget(heading);
    headingLayout->addStretch();
    m_headingRow->installEventFilter(this);
    list->addWidget(m_headingRow);

    // 2. Version row: main and secondary text, the update button at the right end.
    QWidget* versionRow = row(this);
    auto* versionLayout = new QHBoxLayout(versionRow);
    versionLayout->setContentsMargins(16, 8, 16, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_versionLabel = mainText(versionRow);
    m_latestLabel = secondaryText(versionRow);
    texts->addWidget(m_versionLabel);
    texts->addWidget(m_latestLabel);
    versionLayout->addLayout(texts, 1);
    versionLayout->addSpacing(16);
    m_button = new BusyButton(versionRow);
    connect(m_button, &QPushButton::clicked, this, &AboutPage::pressButton);
    versionLayout->addWidget(m_button, 0, Qt::AlignVCenter);
    list->addWidget(versionRow);

    // 3. System row.
    QWidget* systemRow = row(this);
    auto* systemLayout = new QHBoxLayout(systemRow);
    systemLayout->setContentsMargins(16, 8, 16, 8);
    m_systemLabel = mainText(systemRow);
    systemLayout->addWidget(m_systemLabel);
    list->addWidget(systemRow);
    list->addStretch();

    refresh();
}

AboutPage::~AboutPage() = default;

void AboutPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from the task bar is no new visit.
    if (!event->spontaneous())
        startVisit();
}

void AboutPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        endVisit();
}

bool AboutPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_headingRow && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
        && m_headingRow->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        clickHeading();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AboutPage::startVisit()
{
    m_visit = std::make_unique<QObject>();
    m_appVersion.clear();
    m_systemVersion.clear();
    m_latestVersion.clear();
    m_checking = false;
    m_installing = false;
    m_headingClicks = 0;
    refresh();
    // Both asked at once; each answer fills its own field. A failed read leaves the field empty.
    m_versions.readProgramVersion(m_visit.get(), [this](Result<QString> version) {
        if (version)
            m_appVersion = version.value();
        refresh();
    });
    m_versions.readSystemVersion(m_visit.get(), [this](Result<QString> version) {
        if (version)
            m_systemVersion = version.value();
        refresh();
    });
}

void AboutPage::endVisit()
{
    // Answers still on their way belonged to this visit: they are dropped with its context.
    m_visit.reset();
}

void AboutPage::clickHeading()
{
    if (m_headingClicks >= 5) {
        m_store.update(settings::debug,
            [](const Json& current) { return Json(!(current.is_boolean() && current.get<bool>())); });
        m_headingClicks = 0;
    } else {
        ++m_headingClicks;
    }
}

void AboutPage::pressButton()
{
    if (m_checking || m_installing || !m_visit)
        return;
    if (m_latestVersion.isEmpty())
        checkForUpdate();
    else if (m_updates.canInstall())
        installUpdate();
}

void AboutPage::checkForUpdate()
{
    m_checking = true;
    refresh();
    m_updates.check(m_visit.get(), [this](Result<UpdateService::CheckResult> result) {
        if (!result) {
            m_toasts.show(QStringLiteral("检查更新失败，请稍候再试"), ToastStyle::Error);
        } else if (result.value()) {
            m_latestVersion = result.value()->version;
        } else {
            m_toasts.show(QStringLiteral("当前已是最新版本"), ToastStyle::Success);
        }
        m_checking = false;
        refresh();
    });
}

void AboutPage::installUpdate()
{
    m_installing = true;
    refresh();
    m_updates.install(m_visit.get(), [this](Result<Unit> installed) {
        if (!installed) {
            installFailed();
            return;
        }
        // Nothing was left to install: start the program again. On success this process ends.
        m_updates.relaunch(m_visit.get(), [this](Result<Unit>) { installFailed(); });
    });
}

void AboutPage::installFailed()
{
    m_toasts.show(QStringLiteral("安装失败，请稍候再试"), ToastStyle::Error);
    m_installing = false;
    refresh();
}

void AboutPage::refresh()
{
    m_versionLabel->setText(QStringLiteral("当前版本: ") + m_appVersion);
    m_latestLabel->setText(m_latestVersion.isEmpty() ? QStringLiteral("已是最新版本")
                                                     : QStringLiteral("最新版本是 ") + m_latestVersion);
    m_systemLabel->setText(QStringLiteral("当前电脑系统版本: ") + m_systemVersion);
    if (m_latestVersion.isEmpty()) {
        m_button->setLabel(QStringLiteral("检查更新"));
        m_button->setBusy(m_checking);
    } else {
        m_button->setLabel(QStringLiteral("安装更新"));
        m_button->setBusy(m_installing);
    }
    // Where updates cannot be installed (no installer hand-off on this platform) the newer version is
    // shown, with nothing offered that could only fail.
    m_button->setVisible(m_latestVersion.isEmpty() || m_updates.canInstall());
}

} // namespace kavro
