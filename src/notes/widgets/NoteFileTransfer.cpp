#include "notes/widgets/NoteFileTransfer.h"

#include "notes/CurrentNote.h"
#include "notes/NoteDocument.h"
#include "notes/NoteFileFormat.h"
#include "notes/NotesService.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

namespace kavro {

namespace {
QString importErrorText(const QString& name, NoteImportError error)
{
    switch (error) {
    case NoteImportError::UnknownKind:
        return QStringLiteral("无法导入 %1：只支持 .txt、.md 和 .html 文件").arg(name);
    case NoteImportError::NotText:
        return QStringLiteral("无法导入 %1：不是文本文件").arg(name);
    case NoteImportError::Unreadable:
        return QStringLiteral("无法导入 %1：文件无法读取").arg(name);
    }
    return {};
}
} // namespace

NoteFileChooser NoteFileChooser::systemDialogs()
{
    NoteFileChooser chooser;
    chooser.filesToImport = [](QWidget* parent) {
        return QFileDialog::getOpenFileNames(parent, QStringLiteral("导入笔记"), QString(),
            QStringLiteral("文本、Markdown 或 HTML (*.txt *.md *.markdown *.html *.htm)"));
    };
    chooser.exportTarget = [](QWidget* parent, const QString& suggestedName) {
        const QString markdown = QStringLiteral("Markdown (*.md)");
        const QString text = QStringLiteral("纯文本 (*.txt)");
        const QString html = QStringLiteral("HTML (*.html)");
        QString filter = markdown;
        QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("导出笔记"),
            suggestedName + QStringLiteral(".md"),
            markdown + QStringLiteral(";;") + text + QStringLiteral(";;") + html, &filter);
        // A name typed without a suffix takes the chosen filter's.
        if (!path.isEmpty() && !NoteFileFormat::kindOf(path)) {
            path += filter == text ? QStringLiteral(".txt")
                : filter == html   ? QStringLiteral(".html")
                                   : QStringLiteral(".md");
        }
        return path;
    };
    return chooser;
}

struct NoteFileTransfer::Batch {
    QStringList paths;
    int imported = 0;
    Json lastId;
    QString lastTitle;
    Json lastTree;
};

NoteFileTransfer::NoteFileTransfer(NotesService& service, CurrentNote& current, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_current(current)
{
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
    auto batch = std::make_shared<Batch>();
    batch->paths = paths;
    next(batch);
}

void NoteFileTransfer::next(const std::shared_ptr<Batch>& batch)
{
    while (!batch->paths.isEmpty()) {
        const QString path = batch->paths.takeFirst();
        NoteImportError error {};
        const auto note = NoteFileFormat::readFile(path, &error);
        if (!note) {
            notify(importErrorText(QFileInfo(path).fileName(), error), ToastStyle::Error);
            continue;
        }
        const QString title = note->title;
        const Json tree = encodeTree(note->doc);
        m_service.addNote(this, [this, batch, title, tree, path](Result<Json, HttpError> created) {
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
        return;
    }
    if (batch->imported > 0) {
        m_current.select(batch->lastId, batch->lastTitle, batch->lastTree);
        notify(QStringLiteral("已导入 %1 篇笔记").arg(batch->imported), ToastStyle::Success);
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
