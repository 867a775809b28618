#include "notes/NoteAutosave.h"

#include "host/SettingsStore.h"
#include "notes/CurrentNote.h"
#include "notes/NoteSettings.h"
#include "notes/NotesService.h"

#include <QPointer>

namespace kavro {

NoteAutosave::NoteAutosave(
    CurrentNote& current, SettingsStore& settings, NotesService& service, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_current(current)
    , m_settings(settings)
    , m_service(service)
    , m_clock(clock)
{
    connect(&current, &CurrentNote::valueChanged, this, &NoteAutosave::onCurrentChanged);
    if (!current.isNone()) {
        onCurrentChanged();
    }
}

NoteAutosave::~NoteAutosave()
{
    flush();
}

void NoteAutosave::flush()
{
    if (m_throttle) {
        m_throttle->flush();
    }
}

void NoteAutosave::onCurrentChanged()
{
    const auto& value = m_current.value();
    if (!value) {
        // The editor no longer shows a note: send what waits, and start afresh next time.
        flush();
        m_throttle.reset();
        m_lastId = Json();
        return;
    }
    if (m_throttle && value->id != m_lastId) {
        flush(); // the waiting change belongs to the note that just stopped being current
    }
    m_lastId = value->id;
    m_settings.set(settings::note, value->content);
    if (value->changed.value_or(false)) {
        // The list (and whoever selects this note again) sees the newest content at once.
        m_service.noteEdited(value->id, value->title, value->content);
        if (!m_throttle) {
            QPointer<NotesService> service(&m_service);
            m_throttle = std::make_unique<SaveThrottle>(m_clock, [service](const SaveSubmission& submission) {
                if (service) {
                    service->updateNote(submission.id, submission.title, submission.tree);
                }
            });
        }
        m_throttle->submit(SaveSubmission { value->id, value->title, value->content });
    }
}

} // namespace kavro
