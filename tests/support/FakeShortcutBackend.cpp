/*
 * Answers the hot-key backend's calls in memory, shaped after the Windows backend. nativeKey turns
 * a key into a virtual-key number. registerHotKey records every call in `calls` and then holds the
 * combination under its identifier, unless another program's set or any of our own identifiers
 * already has it. unregisterHotKey drops an identifier. press looks up the held combinations and
 * delivers the press to the matching identifier. All comparisons look only at the low four
 * modifier bits.
 */
#include "support/FakeShortcutBackend.h"

namespace kavro {

namespace {
// What VkKeyScanW answers for the layout characters on the US layout.
std::optional<quint32> usLayoutKey(char16_t c)
{
    // Only lower-case letters are taken: u'q' gives 'Q' (0x51), while u'Q' falls through to the
    // default and gets no key.
    if (c >= u'a' && c <= u'z')
        return quint32(c - u'a' + 'A');
    // Digits keep their own code: u'7' gives 0x37.
    if (c >= u'0' && c <= u'9')
        return quint32(c);
    switch (c) {
    case u'`':
        return 0xC0;
    case u'\\':
        return 0xDC;
    case u'[':
        return 0xDB;
    case u']':
        return 0xDD;
    case u'=':
        return 0xBB;
    case u'\'':
        return 0xDE;
    case u';':
        return 0xBA;
    case u'/':
        return 0xBF;
    // Any other character has no key on this layout, so nativeKey answers nullopt for it.
    default:
        return std::nullopt;
    }
}
// Keeps the low four modifier bits, so higher flags never count when combinations are compared;
// held() still shows them as registered.
constexpr quint32 modifierMask = 0xF;
} // namespace

std::optional<quint32> FakeShortcutBackend::nativeKey(const HotKeyKey& key)
{
    // A key that already carries a nonzero virtual-key number uses it as it is; zero falls back to
    // the character.
    if (key.virtualKey)
        return key.virtualKey;
    return usLayoutKey(key.character);
}

Result<Unit> FakeShortcutBackend::registerHotKey(quint16 identifier, quint32 modifiers, quint32 nativeKey)
{
    lastCallThread = QThread::currentThread();
    // Recorded before any check, so refused registrations appear in `calls` too.
    calls << QStringLiteral("register 0x%1 0x%2 id=%3")
                 .arg(modifiers, 0, 16)
                 .arg(nativeKey, 0, 16)
                 .arg(identifier);
    const Combination combination { modifiers & modifierMask, nativeKey };
    if (m_heldElsewhere.count(combination)) {
        noteRefusal(Refusal::Taken);
        return Result<Unit>::failure(QStringLiteral("hot key is already registered (another program)"));
    }
    // Our own holdings are checked with the same masked comparison, so the same combination is
    // refused even when it is asked for again under the same identifier.
    for (const auto& [id, held] : m_held) {
        if ((held.first & modifierMask) == combination.first && held.second == combination.second) {
            noteRefusal(Refusal::Taken);
            return Result<Unit>::failure(QStringLiteral("hot key is already registered"));
        }
    }
    // On success the modifiers are kept exactly as passed, flags included.
    m_held[identifier] = { modifiers, nativeKey };
    return Result<Unit>::success({});
}

void FakeShortcutBackend::unregisterHotKey(quint16 identifier)
{
    lastCallThread = QThread::currentThread();
    calls << QStringLiteral("unregister id=%1").arg(identifier);
    // Erasing an identifier that holds nothing leaves the map unchanged.
    m_held.erase(identifier);
}

bool FakeShortcutBackend::press(quint32 modifiers, quint32 virtualKey)
{
    // At most one identifier can match, because registerHotKey refuses a combination that is
    // already held.
    for (const auto& [id, held] : m_held) {
        if ((held.first & modifierMask) == (modifiers & modifierMask) && held.second == virtualKey) {
            deliverPress(id);
            return true;
        }
    }
    return false;
}

} // namespace kavro
