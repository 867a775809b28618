#pragma once
// What every note-editor test stands on: virtual time, a settings store, a notes service over
// scripted requests, the current note and its autosave, and a slot for the editor the test creates.
// The editor goes before the autosave, as in the main layout.
#include "NotesTestSupport.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/widgets/NoteEditor.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <memory>

namespace kavro::test {

struct EditorRig {
    VirtualClock clock;
    TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    ScriptedRequests requests;
    std::unique_ptr<NotesService> service;
    CurrentNote current;
    std::unique_ptr<NoteAutosave> autosave;
    std::unique_ptr<NoteEditor> editor;

    EditorRig()
    {
        requests.now = [this] { return clock.monotonicMs(); };
        service = std::make_unique<NotesService>(requests.function(), clock, nullptr, nullptr, OutcomeFn {});
        autosave = std::make_unique<NoteAutosave>(current, *store, *service, clock);
    }
    ~EditorRig()
    {
        editor.reset();
        autosave.reset();
    }
};

} // namespace kavro::test
