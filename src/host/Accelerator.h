#pragma once
// Accelerator texts: a shortcut written as words joined by "+", modifier words first and at most one
// key name last ("ctrl + shift + r"). Words are compared without regard to letter case and the pieces
// are trimmed, so "Ctrl+Space" and "ctrl + space" name the same combination.
//
// The modifier set uses the Windows hot-key flag values throughout the program; the X11 backend maps
// them onto its own modifier masks.
#include "host/Result.h"
#include "host/platform/HotKeyBackend.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace kavro {

// How a key name finds its key on the keyboard.
enum class KeyBinding {
    Fixed, // a fixed virtual-key code
    Layout, // the key that types a character in the active keyboard layout
    NoVirtualKey, // a name that parses but has no key that can be registered
};

struct KeyInfo {
    int index; // 1-based position in the key table; part of the identifier
    const char* name; // the first (canonical) name, upper case
    KeyBinding binding;
    quint16 virtualKey; // Fixed: the virtual-key code
    char16_t character; // Layout: the character the key types (lower case for letters)
};

struct Accelerator {
    quint32 modifiers = 0; // HotKeyModifiers flags (never NoRepeat)
    const KeyInfo* key = nullptr; // none for a text of modifier words only
    quint16 identifier = 0;

    // Parses a text; the error names the failing piece, or the whole text for a piece after the key.
    static Result<Accelerator> parse(const QString& text);

    // The identifier encodes the combination itself (key table index and modifier set), so the same
    // text, or any text naming the same combination, always gives the same identifier, and two
    // different combinations never share one. Two registrations in force always hold different
    // combinations (a combination can be held once), so they never share an identifier either.
    // Always below 0xC000, the range Windows allows applications.
    static quint16 identifierFor(quint32 modifiers, const KeyInfo* key);

    // The table entry of a key name (case-insensitive, trimmed); null if the word is not a key name.
    static const KeyInfo* findKey(const QString& name);
    // Every modifier word's flag, or nullopt if the word is not a modifier word.
    static std::optional<quint32> modifierFor(const QString& word);
    // Number of distinct keys in the table (indices run from 1 to keyCount()).
    static int keyCount();
    static const KeyInfo* keyAt(int index);
};

} // namespace kavro
