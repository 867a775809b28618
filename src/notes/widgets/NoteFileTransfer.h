#pragma once
// The notes list's files: imports files as new notes through the notes service, and exports a note
// to a file. Each imported file costs two requests, "add_content" then "update_content" with the
// file's title and tree; the cache shows the title at once. Files are imported one after another, in
// the order given, so the notes come out in that order; the last one imported becomes current. A file
// that is not text, or of a kind that cannot be imported, is reported and makes no note.
//
// Reading a file (Markdown, HTML, Word; tens of megabytes at worst) runs on a thread of its own, so
// the window never waits for it. While a batch runs, a progress window (after a short delay, so
// quick imports show none) names the file and offers "取消": cancelling drops the file being read
// and every file after it; notes already made stay. Files given while a batch runs join it.
//
// Outcomes are reported through the notice function in the window's words: "已导入 N 篇笔记",
// "无法导入 <name>：<reason>" (not text, too large for the server, nested too deep, damaged or
// encrypted Word file…), "已取消导入", "导出成功", "导出失败".
#include "host/Json.h"
#include "host/ToastQueue.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace kavro {

class CurrentNote;
class NotesService;
struct Node;

// How the list asks for files: the paths to import (empty: cancelled), and the path to export to,
// whose suffix names the format (empty: cancelled). Defaults to the system's file dialogs, which
// open in the user's documents folder the first time and then where a file was last chosen.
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

    ~NoteFileTransfer() override;

    void setNotice(NoticeFunction notice) { m_notice = std::move(notice); }
    void importFiles(const QStringList& paths);
    // Stops the running batch as "取消" does.
    void cancelImport();
    bool isImporting() const { return m_batch != nullptr; }
    // The progress window of the running batch (null when none runs), for tests.
    QProgressDialog* progressDialog() const { return m_progress; }
    // Asks `chooser` for a target and writes `doc` there; false when nothing was written.
    bool exportNote(const Node& doc, const QString& title, const NoteFileChooser& chooser, QWidget* parent);

signals:
    // Every file of one batch has been handled (or the batch was cancelled).
    void importFinished(int imported);

private:
    struct Batch;
    struct ReadOutcome;
    void next(const std::shared_ptr<Batch>& batch);
    void create(const std::shared_ptr<Batch>& batch, const QString& path, const ReadOutcome& outcome);
    void finish(const std::shared_ptr<Batch>& batch);
    void showProgress(const Batch& batch, const QString& path);
    void notify(const QString& text, ToastStyle style);

    NotesService& m_service;
    CurrentNote& m_current;
    NoticeFunction m_notice;
    std::shared_ptr<Batch> m_batch;
    QPointer<QProgressDialog> m_progress;
};

} // namespace kavro
