/*
 * Turns what the notes service and the note journal report into the Chinese text and toast style
 * the window shows. noticeFor switches on the outcome kind and fills a shortened note title into
 * the message where one is named. journalProblemText builds most messages from one shared sentence
 * with the cause filled in. earlierAccountText is used both for the sign-in offer and for the
 * EarlierAccountEntries toast.
 */
#include "notes/widgets/NotesNotices.h"

namespace kavro {

namespace {
// A title short enough for a toast.
QString shortTitle(const QString& title)
{
    // A title longer than 16 characters keeps its first 15 plus an ellipsis, so the result is at
    // most 16 characters: a 20-character title becomes 15 + "…", while one of exactly 16 is left
    // unchanged.
    return title.size() > 16 ? title.left(15) + QStringLiteral("…") : title;
}
} // namespace

NotesNotice noticeFor(const NotesOutcome& outcome)
{
    switch (outcome.kind) {
    case NotesOutcome::Kind::Deleted:
        return { QStringLiteral("删除成功"), ToastStyle::Success };
    case NotesOutcome::Kind::DeleteFailed:
        return { QStringLiteral("删除失败"), ToastStyle::Error };
    case NotesOutcome::Kind::CopiedAfterChangeElsewhere:
        return {
            QStringLiteral("「%1」已在别处修改，本机未同步的内容已另存为副本").arg(shortTitle(outcome.title)),
            ToastStyle::Success
        };
    case NotesOutcome::Kind::CopiedAfterDeletionElsewhere:
        return { QStringLiteral("「%1」已在别处删除，本机未同步的内容已另存为新笔记")
                     .arg(shortTitle(outcome.title)),
            ToastStyle::Success };
    case NotesOutcome::Kind::TooLarge:
        return { QStringLiteral("「%1」内容过大，服务器无法保存（上限 8 MB），请删减后再试")
                     .arg(shortTitle(outcome.title)),
            ToastStyle::Error };
    case NotesOutcome::Kind::EarlierAccountEntries:
        return { earlierAccountText(outcome.count), ToastStyle::Success };
    }
    // Any kind the switch does not list yields empty text with the default Success style.
    return {};
}

QString journalProblemText(JournalProblem problem)
{
    // The write-side problems share this sentence, and %1 takes their cause.
    const QString unsafe
        = QStringLiteral("未同步的编辑内容无法在本机安全保存：%1。程序意外退出时，尚未上传的内容可能丢失。");
    switch (problem) {
    case JournalProblem::None:
        // None has nothing to report, so the text is empty.
        return {};
    case JournalProblem::CannotCreate:
        return unsafe.arg(QStringLiteral("数据文件夹无法写入"));
    case JournalProblem::NotADatabase:
        return unsafe.arg(QStringLiteral("记录文件不是本程序的文件（已原样保留）"));
    case JournalProblem::NewerVersion:
        return unsafe.arg(QStringLiteral("记录文件来自更新版本的程序"));
    case JournalProblem::DiskFull:
        return unsafe.arg(QStringLiteral("磁盘已满"));
    case JournalProblem::WriteFailed:
        return unsafe.arg(QStringLiteral("写入记录文件失败"));
    case JournalProblem::Damaged:
        // Damaged gets a sentence of its own, because the journal was copied aside and restarted
        // rather than left unusable.
        return QStringLiteral("未同步笔记的记录文件已损坏：已另存一份以便恢复，并重新开始记录。");
    }
    return {};
}

QString earlierAccountText(int count)
{
    return QStringLiteral("有 %1 篇未同步的笔记来自之前的账号").arg(count);
}

} // namespace kavro
