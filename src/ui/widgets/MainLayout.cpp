/*
 * Lays out the sidebar, the notes list and a stacked editor area in one row, with the editor area
 * taking all spare width. Sidebar clicks go to the injected callbacks, and the sidebar's user info
 * follows the "user" setting. showCurrent() runs on each change of the current note. It swaps
 * between the placeholder label and a NoteEditor that is created when a note first becomes current
 * and destroyed when none is. setColorScheme stores the scheme, so an editor created later starts
 * in the scheme already chosen.
 */
#include "ui/widgets/MainLayout.h"

#include "host/Clock.h"
#include "host/SettingsStore.h"
#include "kavro/BuildSettings.h"
#include "notes/CurrentNote.h"
#include "notes/NoteDocument.h"
#include "notes/widgets/NoteEditor.h"
#include "notes/widgets/NotesList.h"
#include "ui/widgets/Sidebar.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QUrl>

namespace kavro {

namespace {
// The "user" entry (UserInfo), declared by the account area; read here by name only.
const SettingKey kUserKey { "user", nullptr };
} // namespace

MainLayout::MainLayout(MainLayoutServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new Sidebar(this);
    m_list = new NotesList(m_services.notes, m_services.current, m_services.openPrompter, this);
    m_editorArea = new QStackedWidget(this);
    m_editorArea->setObjectName(QStringLiteral("EditorArea"));
    m_editorArea->setAttribute(Qt::WA_StyledBackground);
    m_placeholder = new QLabel(QStringLiteral("请选择"), m_editorArea);
    m_placeholder->setAlignment(Qt::AlignCenter);
    QFont placeholderFont = m_placeholder->font();
    placeholderFont.setPixelSize(14);
    m_placeholder->setFont(placeholderFont);
    m_editorArea->addWidget(m_placeholder);
    row->addWidget(m_sidebar);
    row->addWidget(m_list);
    // Stretch factor 1 gives the editor area all the width that the sidebar and the list leave.
    row->addWidget(m_editorArea, 1);

    connect(m_sidebar, &Sidebar::avatarClicked, this, [this] {
        // openSettings may be empty. The click then does nothing here, and other connections to
        // the same signal still run.
        if (m_services.openSettings) {
            m_services.openSettings(QStringLiteral("profile"));
        }
    });
    connect(m_sidebar, &Sidebar::settingsClicked, this, [this] {
        if (m_services.openSettings) {
            m_services.openSettings(QStringLiteral("basic"));
        }
    });
    connect(m_sidebar, &Sidebar::helpClicked, this, [this] {
        // The address comes from the build settings. An injected openUrl takes precedence, and the
        // desktop handler is used only when none is given.
        const QUrl help(QString::fromUtf8(build::kHelpUrl));
        if (m_services.openUrl) {
            m_services.openUrl(help);
        } else {
            QDesktopServices::openUrl(help);
        }
    });

    // The sidebar is filled once with the current value, then updated on each change of "user".
    m_sidebar->setUserInfo(m_services.settings.get(kUserKey));
    m_services.settings.watch(kUserKey, this, [this](const Json& user) { m_sidebar->setUserInfo(user); });
    connect(&m_services.current, &CurrentNote::valueChanged, this, &MainLayout::showCurrent);
    // Light is applied at construction so that the editor area has its style sheet before any
    // caller changes the scheme.
    setColorScheme(ColorScheme::Light);
    // Picks the placeholder or the editor for whatever note is already current when the layout is
    // built.
    showCurrent();
}

MainLayout::~MainLayout() = default;

bool MainLayout::showsPlaceholder() const
{
    return m_editorArea->currentWidget() == m_placeholder;
}

void MainLayout::setColorScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    const bool dark = scheme == ColorScheme::Dark;
    m_sidebar->setColorScheme(scheme);
    m_list->setColorScheme(scheme);
    const QString background = dark ? QStringLiteral("#212121") : QStringLiteral("#ffffff");
    // Only the background differs by scheme. The placeholder's grey text is the same in both.
    m_editorArea->setStyleSheet(
        QStringLiteral("#EditorArea { background: %1; } QLabel { color: #808080; }").arg(background));
    // m_editor is null while no note is current. Such an editor picks up m_scheme when it is
    // created.
    if (m_editor) {
        m_editor->setColorScheme(scheme);
    }
}

void MainLayout::showCurrent()
{
    const auto& value = m_services.current.value();
    if (!value) {
        // The placeholder is shown first, so the stack never displays an editor that is about to
        // be removed.
        m_editorArea->setCurrentWidget(m_placeholder);
        if (m_editor) {
            // Deleted later: this runs inside the CurrentNote's notice, which the editor also hears.
            m_editor->hide();
            // removeWidget does not delete the editor. deleteLater does that once control returns
            // to the event loop.
            m_editorArea->removeWidget(m_editor);
            m_editor->deleteLater();
            // Nulling the pointer makes the next current note build a fresh editor rather than
            // reuse the removed one.
            m_editor = nullptr;
        }
        return;
    }
    if (!m_editor) {
        // The editor follows the CurrentNote itself from here on (another id rebuilds its document).
        Clock& clock = m_services.clock ? *m_services.clock : Clock::system();
        m_editor = new NoteEditor(
            m_services.current, m_services.notes, clock, m_services.openPrompterFromEditor, m_editorArea);
        m_editor->setColorScheme(m_scheme);
        m_editorArea->addWidget(m_editor);
    }
    // When the current note switches from one note to another, the existing editor is reused and
    // simply brought to the front.
    m_editorArea->setCurrentWidget(m_editor);
}

} // namespace kavro
