#pragma once
// The notes list's files: imports files as new notes through the notes service, and exports a note
// to a file. Each imported file costs two requests, "add_content" then "update_content" with the
// file's title and tree; the cache shows the title at once. Files are imported one after another, in
// the order given, so the notes come out in that order; the last one imported becomes current. A file
// that is not text, or of a kind that cannot be imported, is reported and makes no note.
//
// Outcomes are reported through the notice function in the window's words: "已导入 N 篇笔记",
// "无法导入 <name>：不是文本文件", "导出成功", "导出失败".
#include "host/Json.h"
#include "host/ToastQueue.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace kavro {

class CurrentNote;
class NotesService;
struct Node;

// How the list asks for files: the paths to import (empty: cancelled), and the path to export to,
// whose suffix names the format (empty: cancelled). Defaults to the system's file dialogs.
struct NoteFileChooser {
    std::function<QStringList(QWidget* parent)> filesToImport;
    std::function<QString(QWidget* parent, const QString& suggestedName)> exportTarget;

    static NoteFileChooser systemDialogs();
};

using NoticeFunction = std::function<void(const QString& text, ToastStyle style)>;

class NoteFileTransfer : public QObject {
    Q_OBJECT
public:
    NoteFileTransfer(NotesService& service, CurrentNote& current, QObject* parent = nullptr);

    void setNotice(NoticeFunction notice) { m_notice = std::move(notice); }
    void importFiles(const QStringList& paths);
    // Asks `chooser` for a target and writes `doc` there; false when nothing was written.
    bool exportNote(const Node& doc, const QString& title, const NoteFileChooser& chooser, QWidget* parent);

signals:
    // Every file of one importFiles call has been handled.
    void importFinished(int imported);

private:
    struct Batch;
    void next(const std::shared_ptr<Batch>& batch);
    void notify(const QString& text, ToastStyle style);

    NotesService& m_service;
    CurrentNote& m_current;
    NoticeFunction m_notice;
};

} // namespace kavro
