#pragma once
// The process's one registrar of system-wide shortcuts, open to every window view.
//
// It parses accelerator texts, registers their combinations with the platform backend and runs the
// registering view's handler, with the text as argument, when the combination is pressed. Every
// operation completes asynchronously (never inside the call) with success or an error text; the error
// texts are for the diagnostic log only.
//
// The backend is only ever called on the GUI thread; an operation started on another thread is handed
// to the GUI thread and waited for. The registrations and the handlers tables each have a lock, because
// the operations and the presses delivered by the native event loop may reach them from different
// threads.
#include "host/Accelerator.h"
#include "host/Result.h"
#include "host/platform/HotKeyBackend.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace kavro {

class ShortcutRegistrar : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& text)>;

    struct HotKey {
        quint32 modifiers; // HotKeyModifiers flags, NoRepeat included
        quint32 nativeKey; // the backend's key code
        quint16 identifier;
    };

    // The backend must outlive the registrar (whose destructor releases everything through it).
    explicit ShortcutRegistrar(HotKeyBackend& backend, QObject* parent = nullptr);
    ~ShortcutRegistrar() override;

    // Registers the combination that `text` names. On a press, `handler` runs in `context`'s thread
    // (queued) with `text` as argument, as long as `context` lives; a null context runs it on the GUI
    // thread. Fails on a text that does not parse, a text without a registrable key, and a combination
    // that is already held (by this program or another one).
    void registerShortcut(const QString& text, QObject* context, Handler handler, Callback<Unit> done = {});
    // Releases the registration made under exactly this text; an unknown text is no error.
    void release(const QString& text, Callback<Unit> done = {});
    // Releases every registration of the process, whichever view made it.
    void releaseAll(Callback<Unit> done = {});

    // Whether the latest registration of exactly this text failed because the system said that the
    // combination is held by another program (or by this one). Cleared by a successful registration.
    bool isTaken(const QString& text) const;

    // What is held now, for diagnostics and tests.
    QStringList registeredTexts() const;
    std::vector<HotKey> hotKeys() const;
    std::optional<quint16> identifierOf(const QString& text) const;

private:
    struct Registration {
        quint16 identifier;
        HotKey hotKey;
    };
    struct HandlerEntry {
        QString text;
        QPointer<QObject> context;
        bool hasContext = false;
        Handler handler;
    };

    Result<Unit> registerOnUiThread(const QString& text, QObject* context, Handler handler);
    void releaseOnUiThread(const QString& text);
    void releaseAllOnUiThread();
    void deliverPress(quint16 identifier);
    bool isHeld(quint16 identifier, const QString& text) const;
    void runOnUiThread(const std::function<void()>& work);
    void complete(Callback<Unit> done, Result<Unit> result);

    HotKeyBackend& m_backend;

    mutable std::mutex m_registrationsLock;
    std::map<QString, Registration> m_registrations; // text exactly as passed -> its hot key
    std::set<QString> m_taken; // texts whose latest registration the system refused as held

    mutable std::mutex m_handlersLock;
    std::map<quint16, HandlerEntry> m_handlers;

    std::vector<HotKey> m_hotKeys; // touched on the GUI thread only
};

} // namespace kavro
