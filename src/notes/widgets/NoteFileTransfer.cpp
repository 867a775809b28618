#include "notes/widgets/NoteFileTransfer.h"

#include "notes/CurrentNote.h"
#include "notes/DocxReader.h"
#include "notes/NoteDocument.h"
#include "notes/NoteFileFormat.h"
#include "notes/NotesService.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <limits>

namespace kavro {

namespace {
QString megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
}

QString importErrorText(const QString& name, NoteImportError error)
{
    switch (error) {
    case NoteImportError::UnknownKind:
        return QStringLiteral("无法导入 %1：只支持 .txt、.md、.html 和 .docx 文件").arg(name);
    case NoteImportError::NotText:
        return QStringLiteral("无法导入 %1：不是文本文件").arg(name);
    case NoteImportError::Unreadable:
        return QStringLiteral("无法导入 %1：文件无法读取").arg(name);
    case NoteImportError::TooLarge:
        return QStringLiteral("无法导入 %1：内容超过服务器允许的 %2 上限")
            .arg(name, megabytes(NoteFileFormat::kMaxSaveRequestBytes));
    case NoteImportError::TooDeep:
        return QStringLiteral("无法导入 %1：嵌套超过 %2 层，笔记无法保存").arg(name).arg(kMaxTreeDepth);
    case NoteImportError::Damaged:
        return NoteFileFormat::kindOf(name) == NoteFileKind::Docx
            ? QStringLiteral("无法导入 %1：文件已损坏，或不是 Word 文档").arg(name)
            : QStringLiteral("无法导入 %1：内容无法读取").arg(name);
    case NoteImportError::Encrypted:
        return QStringLiteral("无法导入 %1：文件设有密码，请先在 Word 中取消密码").arg(name);
    case NoteImportError::PackageTooLarge:
        return QStringLiteral("无法导入 %1：文件解压后超过 %2 上限")
            .arg(name, megabytes(DocxReader::kMaxPartBytes));
    }
    return {};
}

// Where the file dialogs open: the user's documents folder, then the folder of the last file chosen
// in this run (shared by every list the run builds, as the dialogs are the system's).
QString& lastFolder()
{
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

void rememberFolderOf(const QString& path)
{
    if (!path.isEmpty()) {
        lastFolder() = QFileInfo(path).absolutePath();
    }
}

// How long a batch runs before its progress window shows.
constexpr int kProgressDelayMs = 400;
} // namespace

NoteFileChooser NoteFileChooser::systemDialogs()
{
    NoteFileChooser chooser;
    chooser.filesToImport = [](QWidget* parent) {
        const QStringList paths
            = QFileDialog::getOpenFileNames(parent, QStringLiteral("导入笔记"), lastFolder(),
                QStringLiteral("文本、Markdown、HTML 或 Word (*.txt *.md *.markdown *.html *.htm *.docx)"));
        if (!paths.isEmpty()) {
            rememberFolderOf(paths.front());
        }
        return paths;
    };
    chooser.exportTarget = [](QWidget* parent, const QString& suggestedName) {
        const QString markdown = QStringLiteral("Markdown (*.md)");
        const QString text = QStringLiteral("纯文本 (*.txt)");
        const QString html = QStringLiteral("HTML (*.html)");
        QString filter = markdown;
        QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("导出笔记"),
            QDir(lastFolder()).filePath(suggestedName + QStringLiteral(".md")),
            markdown + QStringLiteral(";;") + text + QStringLiteral(";;") + html, &filter);
        // A name typed without a suffix takes the chosen filter's.
        if (!path.isEmpty() && !NoteFileFormat::kindOf(path)) {
            path += filter == text ? QStringLiteral(".txt")
                : filter == html   ? QStringLiteral(".html")
                                   : QStringLiteral(".md");
        }
        rememberFolderOf(path);
        return path;
    };
    return chooser;
}

struct NoteFileTransfer::Batch {
    QStringList paths;
    int total = 0;
    int imported = 0;
    Json lastId;
    QString lastTitle;
    Json lastTree;
    // Read by the reading threads: a cancelled batch reads nothing more.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

// What a reading thread hands back: the note's title and encoded tree, or why there is none.
struct NoteFileTransfer::ReadOutcome {
    bool ok = false;
    NoteImportError error {};
    QString title;
    Json tree;
};

NoteFileTransfer::NoteFileTransfer(NotesService& service, CurrentNote& current, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_current(current)
{
}

NoteFileTransfer::~NoteFileTransfer()
{
    if (m_batch) {
        m_batch->cancelled->store(true);
    }
    delete m_progress; // not a child when the parent is no widget
}

void NoteFileTransfer::notify(const QString& text, ToastStyle style)
{
    if (m_notice) {
        m_notice(text, style);
    }
}

void NoteFileTransfer::importFiles(const QStringList& paths)
{
    if (paths.isEmpty()) {
        return;
    }
    if (m_batch) {
        m_batch->paths += paths; // joins the running batch, in order
        m_batch->total += int(paths.size());
        return;
    }
    m_batch = std::make_shared<Batch>();
    m_batch->paths = paths;
    m_batch->total = int(paths.size());
    next(m_batch);
}

void NoteFileTransfer::cancelImport()
{
    if (!m_batch) {
        return;
    }
    const auto batch = m_batch;
    batch->cancelled->store(true);
    if (batch->imported > 0) {
        notify(QStringLiteral("已导入 %1 篇笔记，其余已取消").arg(batch->imported), ToastStyle::Success);
    } else {
        notify(QStringLiteral("已取消导入"), ToastStyle::Success);
    }
    finish(batch);
}

void NoteFileTransfer::showProgress(const Batch& batch, const QString& path)
{
    auto* window = qobject_cast<QWidget*>(parent());
    if (!window) {
        return; // no window to show it over (a list without a widget, in tests)
    }
    if (!m_progress) {
        m_progress = new QProgressDialog(window);
        m_progress->setWindowTitle(QStringLiteral("导入笔记"));
        m_progress->setCancelButtonText(QStringLiteral("取消"));
        m_progress->setRange(0, 0); // reading one file has no measurable progress: a busy bar
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        // Shown only once the batch has run a while, so quick imports show nothing.
        m_progress->setMinimumDuration(std::numeric_limits<int>::max());
        QTimer::singleShot(
            kProgressDelayMs, m_progress.data(), [progress = m_progress.data()] { progress->show(); });
        connect(m_progress.data(), &QProgressDialog::canceled, this, &NoteFileTransfer::cancelImport);
    }
    const int done = batch.total - int(batch.paths.size());
    m_progress->setLabelText(
        QStringLiteral("正在导入 %1（%2/%3）…").arg(QFileInfo(path).fileName()).arg(done).arg(batch.total));
}

void NoteFileTransfer::next(const std::shared_ptr<Batch>& batch)
{
    if (batch != m_batch || batch->cancelled->load()) {
        return;
    }
    if (batch->paths.isEmpty()) {
        if (batch->imported > 0) {
            m_current.select(batch->lastId, batch->lastTitle, batch->lastTree);
            notify(QStringLiteral("已导入 %1 篇笔记").arg(batch->imported), ToastStyle::Success);
        }
        finish(batch);
        return;
    }
    const QString path = batch->paths.takeFirst();
    showProgress(*batch, path);
    auto outcome = std::make_shared<ReadOutcome>();
    QThread* reader = QThread::create([path, outcome, cancelled = batch->cancelled] {
        if (cancelled->load()) {
            return;
        }
        NoteImportError error {};
        auto note = NoteFileFormat::readFile(path, &error);
        if (!note) {
            outcome->error = error;
            return;
        }
        outcome->title = note->title;
        outcome->tree = encodeTree(note->doc);
        outcome->ok = true;
    });
    connect(reader, &QThread::finished, this, [this, batch, path, outcome] {
        if (batch != m_batch || batch->cancelled->load()) {
            return; // cancelled meanwhile: what was read is dropped
        }
        if (!outcome->ok) {
            notify(importErrorText(QFileInfo(path).fileName(), outcome->error), ToastStyle::Error);
            next(batch);
            return;
        }
        create(batch, path, *outcome);
    });
    // The thread object goes once it has finished, whether or not this object is still there.
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->start(QThread::LowPriority);
}

void NoteFileTransfer::create(
    const std::shared_ptr<Batch>& batch, const QString& path, const ReadOutcome& outcome)
{
    const QString title = outcome.title;
    const Json tree = outcome.tree;
    m_service.addNote(this, [this, batch, title, tree, path](Result<Json, HttpError> created) {
        if (batch != m_batch || batch->cancelled->load()) {
            // Cancelled while the note was being created: it stays, empty, as any new note would;
            // its content is still saved, so nothing half-made is left behind.
            if (created.ok()) {
                const Json id = created.value().value("id", Json());
                m_service.noteEdited(id, title, tree);
                m_service.updateNote(id, title, tree);
            }
            return;
        }
        if (!created.ok()) {
            notify(QStringLiteral("导入失败：%1").arg(QFileInfo(path).fileName()), ToastStyle::Error);
            next(batch);
            return;
        }
        const Json id = created.value().value("id", Json());
        // The list shows the title at once; the save carries title and tree to the server.
        m_service.noteEdited(id, title, tree);
        m_service.updateNote(id, title, tree);
        ++batch->imported;
        batch->lastId = id;
        batch->lastTitle = title;
        batch->lastTree = tree;
        next(batch);
    });
}

void NoteFileTransfer::finish(const std::shared_ptr<Batch>& batch)
{
    if (batch != m_batch) {
        return;
    }
    m_batch.reset();
    if (m_progress) {
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    emit importFinished(batch->imported);
}

bool NoteFileTransfer::exportNote(
    const Node& doc, const QString& title, const NoteFileChooser& chooser, QWidget* parent)
{
    if (!chooser.exportTarget) {
        return false;
    }
    // The title as a file name: without the characters file systems refuse.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    QString name = title.trimmed();
    name.replace(unsafe, QStringLiteral("_"));
    const QString path = chooser.exportTarget(parent, name.isEmpty() ? kUntitled : name);
    if (path.isEmpty()) {
        return false;
    }
    const auto kind = NoteFileFormat::kindOf(path).value_or(NoteFileKind::Markdown);
    QSaveFile file(path);
    const QByteArray bytes = NoteFileFormat::write(doc, kind);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        notify(QStringLiteral("导出失败"), ToastStyle::Error);
        return false;
    }
    notify(QStringLiteral("导出成功"), ToastStyle::Success);
    return true;
}

} // namespace kavro
