// System-wide hot keys on X11: passive key grabs on the root window through Qt's own xcb connection.
//
// A grab that another client already holds is refused by the server with BadAccess. The grabs are
// "checked" requests, so the error comes back to us at once through xcb_request_check instead of going
// to an error handler (Xlib's default one would end the process). Each combination is grabbed four
// times, with and without NumLock and CapsLock, because the server matches the modifier state exactly;
// when any of those grabs is refused, the ones that succeeded are undone.
#include "host/platform/HotKeyBackend.h"
#include "host/platform/KeySymTable.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace kavro {

namespace {

constexpr quint32 keySymNumLock = 0xff7f;
constexpr quint32 keySymAltL = 0xffe9;
constexpr quint32 keySymSuperL = 0xffeb;

class X11HotKeyBackend final : public HotKeyBackend, public QAbstractNativeEventFilter {
public:
    X11HotKeyBackend(xcb_connection_t* connection, xcb_window_t root)
        : m_connection(connection)
        , m_root(root)
        , m_symbols(xcb_key_symbols_alloc(connection))
    {
        readModifierMapping();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11HotKeyBackend() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        for (const auto& [identifier, grab] : m_grabs)
            ungrab(grab);
        xcb_flush(m_connection);
        xcb_key_symbols_free(m_symbols);
    }

    std::optional<quint32> nativeKey(const HotKeyKey& key) override
    {
        const quint32 keySym
            = key.virtualKey ? keySymForVirtualKey(key.virtualKey) : keySymForCharacter(key.character);
        if (keySym == 0 || keyCodes(keySym).empty())
            return std::nullopt; // the keyboard mapping has no key for it
        return keySym;
    }

    Result<Unit> registerHotKey(quint16 identifier, quint32 modifiers, quint32 keySym) override
    {
        Grab grab;
        grab.mask = toX11Mask(modifiers);
        grab.keyCodes = keyCodes(keySym);
        grab.noRepeat = (modifiers & HotKeyModifiers::NoRepeat) != 0;
        noteRefusal(Refusal::Other);
        if (grab.keyCodes.empty())
            return Result<Unit>::failure(
                QStringLiteral("no key code for key symbol 0x%1").arg(keySym, 0, 16));

        // The server lets a client grab the same combination twice (the second grab replaces the
        // first), so a combination that this program holds already is refused here.
        for (const auto& [otherId, other] : m_grabs) {
            if (other.mask != grab.mask)
                continue;
            for (xcb_keycode_t code : grab.keyCodes) {
                if (std::find(other.keyCodes.begin(), other.keyCodes.end(), code) != other.keyCodes.end()) {
                    noteRefusal(Refusal::Taken);
                    return Result<Unit>::failure(
                        QStringLiteral("the combination is already grabbed by this program"));
                }
            }
        }

        struct Pending {
            xcb_void_cookie_t cookie;
            xcb_keycode_t keyCode;
            uint16_t mask;
        };
        std::vector<Pending> pending;
        for (xcb_keycode_t code : grab.keyCodes) {
            for (uint16_t variant : lockVariants()) {
                const uint16_t mask = grab.mask | variant;
                pending.push_back({ xcb_grab_key_checked(m_connection, 0, m_root, mask, code,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                    code, mask });
            }
        }
        int errorCode = 0;
        std::vector<Pending> granted;
        for (const Pending& p : pending) {
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, p.cookie)) {
                errorCode = error->error_code;
                std::free(error);
            } else {
                granted.push_back(p);
            }
        }
        if (errorCode != 0) {
            for (const Pending& p : granted)
                xcb_ungrab_key(m_connection, p.keyCode, m_root, p.mask);
            xcb_flush(m_connection);
            noteRefusal(errorCode == XCB_ACCESS ? Refusal::Taken : Refusal::Other);
            return Result<Unit>::failure(errorCode == XCB_ACCESS
                    ? QStringLiteral("the X server refused the grab (BadAccess): "
                                     "another client holds the combination")
                    : QStringLiteral("the X server refused the grab (error %1)").arg(errorCode));
        }
        forgetKeyState(grab);
        m_grabs[identifier] = grab;
        return Result<Unit>::success({});
    }

    void unregisterHotKey(quint16 identifier) override
    {
        auto it = m_grabs.find(identifier);
        if (it == m_grabs.end())
            return;
        ungrab(it->second);
        xcb_flush(m_connection);
        // A key still down now is released to the focused client, never to us: forget it, or the next
        // grab of it would take its first press for a repeat.
        forgetKeyState(it->second);
        m_grabs.erase(it);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_MAPPING_NOTIFY) {
            xcb_refresh_keyboard_mapping(m_symbols, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            return false;
        }
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (key->event != m_root)
            return false;
        if (type == XCB_KEY_RELEASE) {
            // The modifiers may be let go first, so a release is matched by its key alone.
            for (const auto& [identifier, grab] : m_grabs) {
                if (std::find(grab.keyCodes.begin(), grab.keyCodes.end(), key->detail)
                    != grab.keyCodes.end()) {
                    m_down.erase(key->detail);
                    m_lastRelease[key->detail] = key->time;
                    return true;
                }
            }
            return false;
        }
        const uint16_t mask
            = key->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_altMask | m_superMask);
        for (const auto& [identifier, grab] : m_grabs) {
            if (grab.mask != mask
                || std::find(grab.keyCodes.begin(), grab.keyCodes.end(), key->detail) == grab.keyCodes.end())
                continue;
            // Auto-repeat shows either as presses without releases or as release/press pairs that carry
            // the same time stamp; neither is a new press.
            const bool repeat = m_down.count(key->detail) != 0
                || (m_lastRelease.count(key->detail) && m_lastRelease[key->detail] == key->time);
            m_down.insert(key->detail);
            if (!repeat || !grab.noRepeat)
                deliverPress(identifier);
            return true;
        }
        return false;
    }

private:
    struct Grab {
        uint16_t mask = 0;
        std::vector<xcb_keycode_t> keyCodes;
        bool noRepeat = false;
    };

    std::vector<uint16_t> lockVariants() const
    {
        return { 0, uint16_t(m_numLockMask), uint16_t(XCB_MOD_MASK_LOCK),
            uint16_t(m_numLockMask | XCB_MOD_MASK_LOCK) };
    }

    void forgetKeyState(const Grab& grab)
    {
        for (xcb_keycode_t code : grab.keyCodes) {
            m_down.erase(code);
            m_lastRelease.erase(code);
        }
    }

    void ungrab(const Grab& grab)
    {
        for (xcb_keycode_t code : grab.keyCodes)
            for (uint16_t variant : lockVariants())
                xcb_ungrab_key(m_connection, code, m_root, grab.mask | variant);
    }

    uint16_t toX11Mask(quint32 modifiers) const
    {
        uint16_t mask = 0;
        if (modifiers & HotKeyModifiers::Shift)
            mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & HotKeyModifiers::Control)
            mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & HotKeyModifiers::Alt)
            mask |= m_altMask;
        if (modifiers & HotKeyModifiers::Super)
            mask |= m_superMask;
        return mask;
    }

    std::vector<xcb_keycode_t> keyCodes(quint32 keySym) const
    {
        std::vector<xcb_keycode_t> codes;
        if (xcb_keycode_t* list = xcb_key_symbols_get_keycode(m_symbols, keySym)) {
            for (xcb_keycode_t* code = list; *code != XCB_NO_SYMBOL; ++code)
                if (std::find(codes.begin(), codes.end(), *code) == codes.end())
                    codes.push_back(*code);
            std::free(list);
        }
        return codes;
    }

    // Alt, Super and NumLock sit on whichever of Mod1..Mod5 the server's modifier mapping says.
    void readModifierMapping()
    {
        auto cookie = xcb_get_modifier_mapping(m_connection);
        xcb_get_modifier_mapping_reply_t* reply
            = xcb_get_modifier_mapping_reply(m_connection, cookie, nullptr);
        if (!reply)
            return;
        const auto find = [&](quint32 keySym) -> uint16_t {
            const auto codes = keyCodes(keySym);
            const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
            const int perModifier = reply->keycodes_per_modifier;
            for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 .. Mod5
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t code = map[modifier * perModifier + i];
                    if (code && std::find(codes.begin(), codes.end(), code) != codes.end())
                        return uint16_t(1u << modifier);
                }
            }
            return 0;
        };
        if (uint16_t m = find(keySymNumLock))
            m_numLockMask = m;
        if (uint16_t m = find(keySymAltL))
            m_altMask = m;
        if (uint16_t m = find(keySymSuperL))
            m_superMask = m;
        std::free(reply);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_symbols;
    uint16_t m_numLockMask = XCB_MOD_MASK_2;
    uint16_t m_altMask = XCB_MOD_MASK_1;
    uint16_t m_superMask = XCB_MOD_MASK_4;
    std::map<quint16, Grab> m_grabs;
    std::set<xcb_keycode_t> m_down;
    std::map<xcb_keycode_t, xcb_timestamp_t> m_lastRelease;
};

} // namespace

std::unique_ptr<HotKeyBackend> createX11HotKeyBackend()
{
    auto* app = qGuiApp;
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t* connection = x11->connection();
    // The grabs go on the root window of the first screen, the one Qt's windows open on.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (!screens.rem)
        return nullptr;
    return std::make_unique<X11HotKeyBackend>(connection, screens.data->root);
}

} // namespace kavro
