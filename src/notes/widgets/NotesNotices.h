#pragma once
// The window's words for what the notes service and the journal report. Core code reports outcomes
// (NotesOutcome, JournalProblem); the words the user reads are chosen here.
#include "host/ToastQueue.h"
#include "notes/NoteJournal.h"
#include "notes/NotesService.h"

#include <QString>

namespace kavro {

struct NotesNotice {
    QString text;
    ToastStyle style = ToastStyle::Success;
};

// The toast for an outcome of the notes service.
NotesNotice noticeFor(const NotesOutcome& outcome);
// The message shown once when edits cannot be kept safely (or the journal had to be started afresh).
QString journalProblemText(JournalProblem problem);
// The offer made at sign-in when unsent notes of an earlier account are kept.
QString earlierAccountText(int count);

} // namespace kavro
