/*
 * Sets up one signed-in user's notes session: the notes service over the API client, autosave, the
 * save-before-close guard and a repeating refresh timer. When a journal is given, it is attached
 * under the user's scope, and its problems are reported in a window message box. Unsent notes of
 * other accounts are offered for re-sending as new notes or for export to Markdown files.
 * Refreshes come from the timer while the window is shown, and from window activation once enough
 * time has passed since the last refresh.
 */
#include "notes/widgets/NotesSession.h"

#include "account/AccountSettings.h"
#include "account/ApiClient.h"
#include "host/SettingsStore.h"
#include "notes/MarkdownWriter.h"
#include "notes/NoteDocument.h"
#include "notes/NoteJournal.h"
#include "notes/widgets/NotesNotices.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QWidget>

namespace kavro {

namespace {
OutcomeFn wordedBy(const std::function<void(const QString&, ToastStyle)>& toast)
{
    // Without a toast function the service gets an empty callback, so outcomes go unreported.
    if (!toast) {
        return {};
    }
    return [toast](const NotesOutcome& outcome) {
        const NotesNotice notice = noticeFor(outcome);
        toast(notice.text, notice.style);
    };
}

// A file name made of a note's title: characters no file system takes are replaced.
QString fileNameFor(const QString& title, int index)
{
    // The name is trimmed and cut to 60 characters before its characters are replaced.
    QString name = title.trimmed().left(60);
    for (QChar& c : name) {
        // Control characters below 0x20 and each of the listed reserved characters become '_'.
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) {
            c = QLatin1Char('_');
        }
    }
    // An empty name, or one starting with '.', is replaced by "笔记", so no hidden file or "." or
    // ".." name results.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) {
        name = QStringLiteral("笔记");
    }
    // The 1-based index keeps names apart within one export: title "a/b" at index 0 gives
    // "a_b-1.md".
    return QStringLiteral("%1-%2.md").arg(name).arg(index + 1);
}
} // namespace

Json NotesSession::identityOf(const Json& user)
{
    // For an object with a "uuid" field, only that field is the identity: {"uuid":"x","name":"n"}
    // gives "x". Any other value is its own identity.
    if (user.is_object()) {
        if (const auto it = user.find("uuid"); it != user.end()) {
            return *it;
        }
    }
    return user;
}

NotesSession::NotesSession(NotesSessionSetup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_owner(identityOf(m_setup.user))
    , m_visibility(m_setup.window)
    , m_service(apiRequestFor(*m_setup.api), *m_setup.clock, m_setup.network, &m_visibility,
          wordedBy(m_setup.toast))
    , m_autosave(m_current, *m_setup.settings, m_service, *m_setup.clock)
    , m_saveBeforeClose(m_setup.window, m_autosave, m_service, *m_setup.clock)
    , m_refresh(m_setup.clock->createTimer())
{
    ApiClient& api = *m_setup.api;
    // After a session ended with 40100, the next sign-in gives the client a new token: what the
    // service held back goes out with it, unless another user signed in (the view then restarts).
    connect(&api, &ApiClient::tokenChanged, this, [this](const QString& token) {
        // An empty token never resumes the session. A new one resumes it only if the user now
        // stored in settings has the same identity as the user this session was built for.
        if (!token.isEmpty() && identityOf(m_setup.settings->get(settings::user)) == m_owner) {
            m_service.resumeSession();
        }
    });
    connect(&m_service, &NotesService::noteChangedElsewhere, this, &NotesSession::showChangedElsewhere);
    if (m_setup.journal) {
        // Unsent edits are kept per user and environment; what earlier runs left is sent again.
        const JournalScope scope = JournalScope::of(m_setup.user, api.environment());
        m_service.attachJournal(*m_setup.journal, scope);
        // The problem is also checked right away, since the journal may already hold one from
        // before the connection was made.
        connect(m_setup.journal, &NoteJournal::problemFound, this, [this] { showJournalProblem(); });
        showJournalProblem();
        // Other accounts' entries are only looked up with a valid scope; the result arrives
        // through the callback.
        if (scope.isValid()) {
            m_setup.journal->loadOthers(scope, this,
                [this](std::vector<JournalEntry> entries) { offerEarlierAccount(std::move(entries)); });
        }
    }
    m_refresh->setRepeating(true);
    m_refresh->setCallback([this] {
        // The timer keeps running, but its ticks do nothing while the window is hidden.
        if (m_visibility.isShown()) {
            refreshNow();
        }
    });
    m_refresh->start(kRefreshMs);
    // The start counts as a refresh, so an activation right after construction does not refresh
    // again at once.
    m_lastRefreshMs = m_setup.clock->monotonicMs();
    if (m_setup.window) {
        m_setup.window->installEventFilter(this);
    }
}

NotesSession::~NotesSession()
{
    if (m_setup.window) {
        m_setup.window->removeEventFilter(this);
    }
    delete m_offer;
}

bool NotesSession::eventFilter(QObject* watched, QEvent* event)
{
    // Timer and activation refreshes both stamp m_lastRefreshMs, so an activation refreshes only
    // when at least kActivationRefreshMs has passed since either kind of refresh. The event is
    // always passed on.
    if (watched == m_setup.window && event->type() == QEvent::WindowActivate
        && m_setup.clock->monotonicMs() - m_lastRefreshMs >= kActivationRefreshMs) {
        refreshNow();
    }
    return QObject::eventFilter(watched, event);
}

void NotesSession::refreshNow()
{
    m_lastRefreshMs = m_setup.clock->monotonicMs();
    m_service.refresh();
}

void NotesSession::showChangedElsewhere(const Json& id, const QString& title, const QString& documentText)
{
    // A waiting save of the older text must not go out over the server's.
    m_autosave.discardWaiting(id);
    if (!m_current.isCurrent(id)) {
        return;
    }
    // The editor loads a note when it becomes current: make it current afresh with the server's text.
    m_current.clear();
    // The server's document text is decoded into the tree the editor receives.
    m_current.select(id, title, SharedJson(decodeDocumentText(documentText)));
}

void NotesSession::showJournalProblem()
{
    NoteJournal* journal = m_setup.journal;
    // Nothing is shown when there is no problem, when claimProblemNotice returns false, or when
    // there is no window.
    if (!journal || journal->problem() == JournalProblem::None || !journal->claimProblemNotice()
        || !m_setup.window) {
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("笔记保存"),
        journalProblemText(journal->problem()), QMessageBox::Ok, m_setup.window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("journalProblem"));
    // open() is non-modal, and the box deletes itself when closed.
    box->open();
}

void NotesSession::offerEarlierAccount(std::vector<JournalEntry> entries)
{
    if (entries.empty() || !m_setup.window) {
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("未同步的笔记"),
        earlierAccountText(static_cast<int>(entries.size())), QMessageBox::NoButton, m_setup.window);
    box->setObjectName(QStringLiteral("earlierAccountOffer"));
    box->setInformativeText(QStringLiteral("可以把它们作为新笔记保存到当前账号，或导出为文件。"));
    QPushButton* send = box->addButton(QStringLiteral("作为新笔记保存"), QMessageBox::AcceptRole);
    QPushButton* save = box->addButton(QStringLiteral("导出为文件…"), QMessageBox::ActionRole);
    box->addButton(QStringLiteral("以后再说"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_offer = box;
    // The entries are captured by value for the callback. "以后再说", or closing the box, does
    // nothing, so the entries stay in the journal.
    connect(box, &QMessageBox::buttonClicked, this, [this, send, save, entries](QAbstractButton* button) {
        if (button == send) {
            sendAsNewNotes(entries);
        } else if (button == save) {
            exportToFiles(entries);
        }
    });
    box->open();
}

void NotesSession::sendAsNewNotes(const std::vector<JournalEntry>& entries)
{
    // Each entry is sent as its own add_content request, and each result is handled independently.
    for (const JournalEntry& entry : entries) {
        Json arguments = Json::object();
        const QString title = QString::fromStdString(entry.title);
        const QString text = QString::fromStdString(entry.documentText);
        arguments["content"] = encodeStorageText(title, text).toStdString();
        m_service.request(QStringLiteral("add_content"), arguments, this,
            [this, entryId = entry.entryId, title, text](Result<Json, HttpError> result) {
                if (!result.ok()) {
                    return; // kept: offered again at the next sign-in
                }
                // A non-object response still yields a local note. The title and text are the ones
                // that were sent, and the entry leaves the journal only after the request
                // succeeded.
                Json created = result.value().is_object() ? result.value() : Json::object();
                created["title"] = title.toStdString();
                created["content"] = text.toStdString();
                m_service.addLocalCopy(std::move(created));
                m_setup.journal->forget(entryId);
            });
    }
}

void NotesSession::exportToFiles(const std::vector<JournalEntry>& entries)
{
    const QString folder
        = QFileDialog::getExistingDirectory(m_setup.window, QStringLiteral("导出未同步的笔记"));
    if (folder.isEmpty()) {
        return; // kept: offered again at the next sign-in
    }
    int written = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& entry = entries[i];
        // Text that does not decode to an object tree exports as the heading alone.
        const Json tree = decodeDocumentText(QString::fromStdString(entry.documentText));
        const std::optional<Node> doc = tree.is_object() ? decodeTree(tree) : std::nullopt;
        const QString markdown = QStringLiteral("# %1\n\n").arg(QString::fromStdString(entry.title))
            + (doc ? MarkdownWriter::write(*doc) : QString());
        QSaveFile file(
            QDir(folder).filePath(fileNameFor(QString::fromStdString(entry.title), static_cast<int>(i))));
        // An entry is forgotten only after its file was opened, written and committed, so a failed
        // file keeps its entry in the journal.
        if (file.open(QIODevice::WriteOnly) && file.write(markdown.toUtf8()) >= 0 && file.commit()) {
            m_setup.journal->forget(entry.entryId);
            ++written;
        }
    }
    if (m_setup.toast) {
        // One failure makes the whole toast an error: with 3 entries and 2 written, the third
        // entry stays in the journal for the next sign-in.
        m_setup.toast(written == static_cast<int>(entries.size())
                ? QStringLiteral("已导出 %1 篇笔记").arg(written)
                : QStringLiteral("导出失败，未导出的笔记会在下次登录时再次提示"),
            written == static_cast<int>(entries.size()) ? ToastStyle::Success : ToastStyle::Error);
    }
}

} // namespace kavro
