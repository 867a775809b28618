/*
 * Builds, once per process, a table of key names and modifier words, and parses accelerator texts
 * against it. buildEntries lists every key with its aliases in a fixed order. Tables turns that
 * list into KeyInfo records numbered from 1 by position, and hashes each alias to its record.
 * parse splits the text at '+', folds modifier words into a flag set and takes the one key name
 * that may close the text. It then derives the identifier from the key's index and the flags, so
 * the table's order decides every identifier.
 */
#include "host/Accelerator.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace kavro {

namespace {

// One table row before numbering: its aliases and how the key is bound. Only the field that
// matches binding means anything.
struct KeyEntry {
    std::vector<const char*> names; // every name of the key, upper case; the first is canonical
    KeyBinding binding;
    quint16 virtualKey;
    char16_t character;
};

// fixed, layout and none each build a row of one binding and leave the unused code or character at
// zero.
KeyEntry fixed(std::vector<const char*> names, quint16 vk)
{
    return { std::move(names), KeyBinding::Fixed, vk, 0 };
}
KeyEntry layout(std::vector<const char*> names, char16_t ch)
{
    return { std::move(names), KeyBinding::Layout, 0, ch };
}
KeyEntry none(std::vector<const char*> names)
{
    return { std::move(names), KeyBinding::NoVirtualKey, 0, 0 };
}

// Letters and digits are generated; the order of this table fixes the identifiers, so entries are only
// ever appended.
std::vector<KeyEntry> buildEntries()
{
    static const char* letters[] = { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N",
        "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z" };
    static const char* digits[] = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9" };
    static const char* functionKeys[] = { "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11",
        "F12", "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24" };
    static const char* highFunctionKeys[]
        = { "F25", "F26", "F27", "F28", "F29", "F30", "F31", "F32", "F33", "F34", "F35" };
    static const char* numNames[]
        = { "NUM0", "NUM1", "NUM2", "NUM3", "NUM4", "NUM5", "NUM6", "NUM7", "NUM8", "NUM9" };
    static const char* numpadNames[] = { "NUMPAD0", "NUMPAD1", "NUMPAD2", "NUMPAD3", "NUMPAD4", "NUMPAD5",
        "NUMPAD6", "NUMPAD7", "NUMPAD8", "NUMPAD9" };

    // A row's position becomes its key index: letters take 1–26 ('R' is 18), digits 27–36 and
    // SPACE 37. Inserting a row anywhere but the end renumbers every later key and changes its
    // identifier.
    std::vector<KeyEntry> e;
    for (int i = 0; i < 26; ++i)
        e.push_back(layout({ letters[i] }, char16_t(u'a' + i)));
    for (int i = 0; i < 10; ++i)
        e.push_back(layout({ digits[i] }, char16_t(u'0' + i)));
    e.push_back(fixed({ "SPACE" }, 0x20));
    e.push_back(fixed({ "UP", "ARROWUP" }, 0x26));
    e.push_back(fixed({ "DOWN", "ARROWDOWN" }, 0x28));
    e.push_back(fixed({ "LEFT", "ARROWLEFT" }, 0x25));
    e.push_back(fixed({ "RIGHT", "ARROWRIGHT" }, 0x27));
    e.push_back(fixed({ "ENTER" }, 0x0D));
    e.push_back(fixed({ "TAB" }, 0x09));
    e.push_back(fixed({ "BACKSPACE" }, 0x08));
    e.push_back(fixed({ "ESC", "ESCAPE" }, 0x1B));
    e.push_back(fixed({ "DELETE" }, 0x2E));
    e.push_back(fixed({ "HOME" }, 0x24));
    e.push_back(fixed({ "END" }, 0x23));
    e.push_back(fixed({ "PAGEUP" }, 0x21));
    e.push_back(fixed({ "PAGEDOWN" }, 0x22));
    e.push_back(fixed({ "HELP" }, 0x2F));
    e.push_back(fixed({ "CAPSLOCK" }, 0x14));
    e.push_back(fixed({ "NUMLOCK" }, 0x90));
    e.push_back(fixed({ "SCROLLLOCK" }, 0x91));
    e.push_back(fixed({ "PRINTSCREEN" }, 0x2C));
    e.push_back(fixed({ "PAUSE" }, 0x13));
    e.push_back(fixed({ "CONTEXTMENU" }, 0x5D));
    e.push_back(fixed({ "CONVERT" }, 0x1C));
    for (int i = 0; i < 24; ++i)
        e.push_back(fixed({ functionKeys[i] }, quint16(0x70 + i)));
    e.push_back(layout({ "`", "BACKQUOTE" }, u'`'));
    e.push_back(layout({ "BACKSLASH" }, u'\\'));
    e.push_back(layout({ "[", "BRACKETLEFT" }, u'['));
    e.push_back(layout({ "]", "BRACKETRIGHT" }, u']'));
    e.push_back(layout({ "=" }, u'='));
    e.push_back(layout({ "'", "QUOTE" }, u'\''));
    e.push_back(layout({ ";", "SEMICOLON" }, u';'));
    e.push_back(layout({ "/", "SLASH" }, u'/'));
    e.push_back(fixed({ ",", "COMMA" }, 0xBC));
    e.push_back(fixed({ "-" }, 0xBD));
    // parse splits at '+', so '+' never arrives as a piece of its own, and this key can only be
    // named as PLUS.
    e.push_back(fixed({ "PLUS" }, 0xBB));
    e.push_back(fixed({ ".", "PERIOD" }, 0xBE));
    e.push_back(fixed({ "VOLUMEMUTE" }, 0xAD));
    e.push_back(fixed({ "VOLUMEDOWN" }, 0xAE));
    e.push_back(fixed({ "VOLUMEUP" }, 0xAF));
    e.push_back(fixed({ "MEDIANEXTTRACK" }, 0xB0));
    e.push_back(fixed({ "MEDIAPREVIOUSTRACK" }, 0xB1));
    e.push_back(fixed({ "MEDIAPLAYPAUSE" }, 0xB3));
    e.push_back(fixed({ "LAUNCHMAIL" }, 0xB4));
    // The backslash character names the extra key of 102-key keyboards, which has no hot key here.
    e.push_back(none({ "\\" }));
    for (auto* name : highFunctionKeys)
        e.push_back(none({ name }));
    // NUMn and NUMPADn share one row, and so one index and one identifier.
    for (int i = 0; i < 10; ++i)
        e.push_back(none({ numNames[i], numpadNames[i] }));
    e.push_back(none({ "NUMADD", "NUMPADADD" }));
    e.push_back(none({ "NUMBACKSPACE", "NUMPADBACKSPACE" }));
    e.push_back(none({ "NUMCLEAR", "NUMPADCLEAR" }));
    e.push_back(none({ "NUMCOMMA", "NUMPADCOMMA" }));
    e.push_back(none({ "NUMDIVIDE", "NUMPADDIVIDE" }));
    e.push_back(none({ "NUMSUBSTRACT", "NUMPADSUBSTRACT" }));
    e.push_back(none({ "NUMENTER", "NUMPADENTER" }));
    e.push_back(none({ "FN" }));
    e.push_back(none({ "FNLOCK" }));
    e.push_back(none({ "SUSPEND" }));
    return e;
}

struct Tables {
    std::vector<KeyInfo> keys; // index i holds the key with index i + 1
    QHash<QString, int> keyByName; // upper-case name -> position in keys
    QHash<QString, quint32> modifierByWord;

    Tables()
    {
        const auto entries = buildEntries();
        keys.reserve(entries.size());
        for (const auto& entry : entries) {
            // position is the 0-based slot; the stored index is position + 1, which keyAt
            // reverses.
            const int position = int(keys.size());
            keys.push_back(
                { position + 1, entry.names.front(), entry.binding, entry.virtualKey, entry.character });
            // Every alias maps to the same slot. QHash::insert replaces, so a name listed twice
            // would keep the later row.
            for (const char* name : entry.names)
                keyByName.insert(QString::fromLatin1(name), position);
        }
        using namespace HotKeyModifiers;
        // Several words share each flag, so "cmd+r" and "super+r" give the same modifiers.
        for (const char* word : { "SHIFT" })
            modifierByWord.insert(QString::fromLatin1(word), Shift);
        for (const char* word :
            { "CTRL", "CONTROL", "CMDORCTRL", "CMDORCONTROL", "COMMANDORCTRL", "COMMANDORCONTROL" })
            modifierByWord.insert(QString::fromLatin1(word), Control);
        for (const char* word : { "ALT", "OPTION" })
            modifierByWord.insert(QString::fromLatin1(word), Alt);
        for (const char* word : { "SUPER", "CMD", "COMMAND" })
            modifierByWord.insert(QString::fromLatin1(word), Super);
    }
};

const Tables& tables()
{
    static const Tables t; // immutable after construction, thread-safe initialisation
    return t;
}

} // namespace

std::optional<quint32> Accelerator::modifierFor(const QString& word)
{
    const auto& t = tables();
    // The word is trimmed and upper-cased to match the upper-case words stored in Tables.
    auto it = t.modifierByWord.constFind(word.trimmed().toUpper());
    if (it == t.modifierByWord.constEnd())
        return std::nullopt;
    return *it;
}

const KeyInfo* Accelerator::findKey(const QString& name)
{
    const auto& t = tables();
    auto it = t.keyByName.constFind(name.trimmed().toUpper());
    if (it == t.keyByName.constEnd())
        return nullptr;
    // Points into the function-static table, so the pointer stays valid for the rest of the
    // process.
    return &t.keys[std::size_t(*it)];
}

int Accelerator::keyCount()
{
    return int(tables().keys.size());
}

const KeyInfo* Accelerator::keyAt(int index)
{
    const auto& keys = tables().keys;
    // Index 0, which stands for no key in an identifier, and anything past keyCount() give null.
    if (index < 1 || index > int(keys.size()))
        return nullptr;
    return &keys[std::size_t(index - 1)];
}

quint16 Accelerator::identifierFor(quint32 modifiers, const KeyInfo* key)
{
    // 4 modifier bits beside the key's index: at most (1 + keyCount()) * 16, far below 0xC000.
    const int keyIndex = key ? key->index : 0;
    // For example, "shift+space" gives 37 * 16 plus Shift's flag. A text of modifiers only has
    // index 0, so its identifier is the flag bits alone. Only the low four flag bits count.
    return quint16(keyIndex * 16 + int(modifiers & 0xF));
}

Result<Accelerator> Accelerator::parse(const QString& text)
{
    Accelerator accelerator;
    // An empty text, a leading or trailing '+', or "a++b" each yield an empty piece, which fails.
    const QStringList pieces = text.split(QLatin1Char('+'));
    for (const QString& raw : pieces) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            return Result<Accelerator>::failure(
                QStringLiteral("empty piece in accelerator \"%1\"").arg(text));
        // This check comes before the piece is classified, so anything after the key fails, even a
        // modifier word: "r+ctrl" is rejected, and the error names the whole text.
        if (accelerator.key)
            return Result<Accelerator>::failure(
                QStringLiteral("accelerator \"%1\" has a piece after its key").arg(text));
        // Modifier words are tried first. Flags are ORed, so a repeated word such as "ctrl+ctrl"
        // changes nothing.
        if (auto modifier = modifierFor(piece)) {
            accelerator.modifiers |= *modifier;
            continue;
        }
        accelerator.key = findKey(piece);
        if (!accelerator.key)
            return Result<Accelerator>::failure(
                QStringLiteral("\"%1\" is not a key name").arg(raw.trimmed()));
    }
    // "ctrl + shift + r" reaches this point with the Control and Shift flags and the key 'R'
    // (index 18), giving 288 plus those flag bits.
    accelerator.identifier = identifierFor(accelerator.modifiers, accelerator.key);
    return Result<Accelerator>::success(accelerator);
}

} // namespace kavro
