#include "notes/NoteAutosave.h"

#include "host/SettingsStore.h"
#include "notes/CurrentNote.h"
#include "notes/NoteSettings.h"
#include "notes/NotesService.h"

namespace kavro {

NoteAutosave::NoteAutosave(
    CurrentNote& current, SettingsStore& settings, NotesService& service, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_current(current)
    , m_settings(settings)
    , m_service(service)
    , m_clock(clock)
    , m_cacheTimer(clock.createTimer())
{
    m_cacheTimer->setRepeating(true);
    m_cacheTimer->setCallback([this] {
        if (m_cacheWaiting) {
            catchUpCache(); // typing goes on: one more catch-up, then the next interval
        } else {
            m_cacheTimer->stop();
        }
    });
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
    catchUpCache();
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
        m_cacheTimer->stop();
        m_cacheTitle.reset();
        m_throttle.reset();
        m_lastId = Json();
        return;
    }
    if (value->id != m_lastId) {
        flush(); // the waiting change belongs to the note that just stopped being current
        m_cacheTimer->stop();
        m_cacheTitle.reset();
    }
    m_lastId = value->id;
    m_settings.setShared(settings::note, value->content);
    if (value->changed.value_or(false)) {
        m_service.keepEdit(value->id, value->title, value->content);
        followInCache(CacheEdit { value->id, value->title, value->content });
        if (!m_throttle) {
            m_throttle = std::make_unique<SaveThrottle>(m_clock, [this](const SaveSubmission& submission) {
                catchUpCache(); // the cache holds what is being saved before the reply comes
                m_service.updateNote(submission.id, submission.title, submission.tree);
            });
        }
        m_throttle->submit(SaveSubmission { value->id, value->title, value->content });
    }
}

} // namespace kavro

namespace kavro {

void NoteAutosave::followInCache(const CacheEdit& edit)
{
    if (m_cacheTimer->isActive() && m_cacheTitle == edit.title) {
        m_cacheWaiting = edit;
        return;
    }
    m_cacheWaiting = edit;
    catchUpCache();
    m_cacheTimer->start(kCacheFollowMs);
}

void NoteAutosave::catchUpCache()
{
    if (!m_cacheWaiting) {
        return;
    }
    const CacheEdit edit = std::move(*m_cacheWaiting);
    m_cacheWaiting.reset();
    m_cacheTitle = edit.title;
    // The list (and whoever selects this note again) sees the newest content.
    m_service.noteEdited(edit.id, edit.title, edit.tree);
}

void NoteAutosave::discardWaiting(const Json& id)
{
    if (m_cacheWaiting && m_cacheWaiting->id == id) {
        m_cacheWaiting.reset();
    }
    if (m_throttle && m_throttle->waiting() && m_throttle->waiting()->id == id) {
        m_throttle->discard();
    }
}

} // namespace kavro
