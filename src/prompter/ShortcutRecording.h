#pragma once
// What the shortcut recorder makes of key presses. Each key-down builds the combination afresh from
// that one event: the held modifiers in the fixed order "meta", "ctrl", "alt", "shift", then the
// pressed key's US position name if it is a letter, the space bar or an arrow of the arrow block.
// Every other key (digits, punctuation, Tab, Escape, function and numpad keys) adds nothing, so it
// leaves just the modifiers. Enter confirms a non-empty combination; an unidentified key and Caps Lock
// change nothing. Releases are not events here: the last combination pressed stays.
//
// The words are joined by " + " into the accelerator text stored under "hotkeys". Nothing is checked:
// "meta", modifiers alone and a key without modifiers are all recorded as they are.
#include "host/platform/KeyPosition.h"

#include <QString>
#include <QStringList>

class QKeyEvent;

namespace kavro {

// One key-down as the recorder sees it.
struct RecorderKeyPress {
    bool meta = false;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    KeyPosition key = KeyPosition::None;
    bool enter = false;
    bool capsLock = false;
    bool unidentified = false;

    // From a Qt key event: the modifiers held (including the pressed key itself when it is a modifier,
    // which X11 reports only from the next event on) and the key's physical position from its native
    // code. An event without a native code (synthesised) is placed by its Qt key instead.
    static RecorderKeyPress fromEvent(const QKeyEvent& event);
};

class ShortcutRecording {
public:
    enum class Outcome { Recorded, Unchanged, Confirm };

    Outcome press(const RecorderKeyPress& press);
    void clear() { m_words.clear(); }

    const QStringList& words() const { return m_words; }
    QString text() const { return joined(m_words); }

    static QString joined(const QStringList& words) { return words.join(QStringLiteral(" + ")); }
    // The recorder's word for a key position ("a" … "z", "space", "up", "down", "left", "right").
    static QString keyWord(KeyPosition key);

private:
    QStringList m_words;
};

} // namespace kavro
