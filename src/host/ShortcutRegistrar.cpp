/*
 * Turns accelerator texts into backend hot-key registrations and routes presses back to the
 * handlers that registered them. Public operations run their work through runOnUiThread and report
 * through complete, which posts the callback instead of calling it directly. The registration
 * (text → identifier), handler (identifier → entry) and m_hotKeys tables are updated together on
 * register and release. deliverPress reads only the handler table under its lock, and each queued
 * press rechecks that table before running.
 */
#include "host/ShortcutRegistrar.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

namespace kavro {

ShortcutRegistrar::ShortcutRegistrar(HotKeyBackend& backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
{
    // The backend may call this from its native event handling. Only the handler table is read
    // there.
    m_backend.setPressHandler([this](quint16 identifier) { deliverPress(identifier); });
}

ShortcutRegistrar::~ShortcutRegistrar()
{
    // The combinations must not outlive the program's interest in them.
    releaseAllOnUiThread();
    // The handler is cleared so that a later press cannot reach a destroyed registrar.
    m_backend.setPressHandler({});
}

void ShortcutRegistrar::runOnUiThread(const std::function<void()>& work)
{
    // A blocking queued call makes a caller on another thread wait. That wait is required, because
    // every caller's work lambda captures locals by reference.
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

void ShortcutRegistrar::complete(Callback<Unit> done, Result<Unit> result)
{
    if (!result.ok())
        qInfo().noquote() << "shortcut:" << result.error();
    if (!done)
        return;
    // Completion is never delivered from inside the call that started the work.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), result = std::move(result)] { done(result); }, Qt::QueuedConnection);
}

void ShortcutRegistrar::registerShortcut(
    const QString& text, QObject* context, Handler handler, Callback<Unit> done)
{
    // This placeholder failure is always overwritten by the work, which runs before this function
    // returns.
    Result<Unit> result = Result<Unit>::failure(QString());
    runOnUiThread([&] { result = registerOnUiThread(text, context, std::move(handler)); });
    complete(std::move(done), std::move(result));
}

void ShortcutRegistrar::release(const QString& text, Callback<Unit> done)
{
    runOnUiThread([&] { releaseOnUiThread(text); });
    complete(std::move(done), Result<Unit>::success({}));
}

void ShortcutRegistrar::releaseAll(Callback<Unit> done)
{
    runOnUiThread([&] { releaseAllOnUiThread(); });
    complete(std::move(done), Result<Unit>::success({}));
}

Result<Unit> ShortcutRegistrar::registerOnUiThread(const QString& text, QObject* context, Handler handler)
{
    auto parsed = Accelerator::parse(text);
    if (!parsed.ok())
        return Result<Unit>::failure(parsed.error());
    const Accelerator& accelerator = parsed.value();

    std::optional<quint32> nativeKey;
    // A Fixed key is looked up by its virtual-key code, a Layout key by its character. With no
    // key, or any other binding, nativeKey stays empty and registration fails.
    if (accelerator.key && accelerator.key->binding == KeyBinding::Fixed)
        nativeKey = m_backend.nativeKey({ accelerator.key->virtualKey, 0 });
    else if (accelerator.key && accelerator.key->binding == KeyBinding::Layout)
        nativeKey = m_backend.nativeKey({ 0, accelerator.key->character });
    if (!nativeKey)
        return Result<Unit>::failure(QStringLiteral("the key of \"%1\" has no virtual-key code").arg(text));

    // The registrar does not look in its own tables first: the backend refuses a combination that is
    // held already, by this process or by another one.
    const HotKey hotKey { accelerator.modifiers | HotKeyModifiers::NoRepeat, *nativeKey,
        accelerator.identifier };
    auto registered = m_backend.registerHotKey(hotKey.identifier, hotKey.modifiers, hotKey.nativeKey);
    {
        std::lock_guard lock(m_registrationsLock);
        // Only a Taken refusal marks the text. Any other outcome, whether success or a different
        // failure, unmarks it, so isTaken reflects the latest attempt only.
        if (!registered.ok() && m_backend.lastRefusal() == HotKeyBackend::Refusal::Taken)
            m_taken.insert(text);
        else
            m_taken.erase(text);
    }
    if (!registered.ok())
        return Result<Unit>::failure(
            QStringLiteral("the system refused the hot key \"%1\": %2").arg(text, registered.error()));

    m_hotKeys.push_back(hotKey);
    {
        std::lock_guard lock(m_registrationsLock);
        m_registrations[text] = Registration { accelerator.identifier, hotKey };
    }
    {
        std::lock_guard lock(m_handlersLock);
        // hasContext tells a registration made with a null context apart from one whose context
        // was later destroyed, since both leave a null QPointer.
        m_handlers[accelerator.identifier]
            = HandlerEntry { text, QPointer<QObject>(context), context != nullptr, std::move(handler) };
    }
    return Result<Unit>::success({});
}

bool ShortcutRegistrar::isTaken(const QString& text) const
{
    std::lock_guard lock(m_registrationsLock);
    return m_taken.count(text) > 0;
}

void ShortcutRegistrar::releaseOnUiThread(const QString& text)
{
    quint16 identifier = 0;
    {
        std::lock_guard lock(m_registrationsLock);
        // The text is removed from the registrations first. The backend is then called outside the
        // lock, and the hot key and handler are dropped by identifier.
        auto it = m_registrations.find(text); // character for character
        if (it == m_registrations.end())
            return;
        identifier = it->second.identifier;
        m_registrations.erase(it);
    }
    m_backend.unregisterHotKey(identifier);
    m_hotKeys.erase(std::remove_if(m_hotKeys.begin(), m_hotKeys.end(),
                        [&](const HotKey& k) { return k.identifier == identifier; }),
        m_hotKeys.end());
    std::lock_guard lock(m_handlersLock);
    m_handlers.erase(identifier);
}

void ShortcutRegistrar::releaseAllOnUiThread()
{
    // Unregisters by identifier every hot key in m_hotKeys, then empties all three tables. m_taken
    // is left as it is.
    for (const HotKey& hotKey : m_hotKeys)
        m_backend.unregisterHotKey(hotKey.identifier);
    m_hotKeys.clear();
    {
        std::lock_guard lock(m_registrationsLock);
        m_registrations.clear();
    }
    std::lock_guard lock(m_handlersLock);
    m_handlers.clear();
}

void ShortcutRegistrar::deliverPress(quint16 identifier)
{
    HandlerEntry entry;
    {
        std::lock_guard lock(m_handlersLock);
        auto it = m_handlers.find(identifier);
        if (it == m_handlers.end())
            return;
        // The entry is copied so that the lock is released before any posting or handler call.
        entry = it->second;
    }
    if (!entry.handler)
        return;
    QObject* target = this;
    // An entry with a context whose object is gone is dropped. One without a context is posted to
    // this registrar's own thread.
    if (entry.hasContext) {
        target = entry.context.data();
        if (!target)
            return; // the view that registered it is gone
    }
    // Queued: the handler runs in its view's own turn of the event loop, not inside the native filter.
    // A press that was still queued when its shortcut was released is dropped.
    QPointer<ShortcutRegistrar> self(this);
    QMetaObject::invokeMethod(
        target,
        [self, identifier, handler = entry.handler, text = entry.text] {
            // Checks the identifier and the text at run time, so a press is dropped if its
            // shortcut was released, or its identifier re-registered under another text, after
            // posting.
            if (!self || !self->isHeld(identifier, text))
                return;
            handler(text);
        },
        Qt::QueuedConnection);
}

bool ShortcutRegistrar::isHeld(quint16 identifier, const QString& text) const
{
    std::lock_guard lock(m_handlersLock);
    auto it = m_handlers.find(identifier);
    return it != m_handlers.end() && it->second.text == text;
}

QStringList ShortcutRegistrar::registeredTexts() const
{
    std::lock_guard lock(m_registrationsLock);
    QStringList texts;
    for (const auto& [text, registration] : m_registrations)
        texts << text;
    return texts;
}

std::vector<ShortcutRegistrar::HotKey> ShortcutRegistrar::hotKeys() const
{
    // The copy is made without a lock because m_hotKeys changes only on the GUI thread.
    return m_hotKeys;
}

std::optional<quint16> ShortcutRegistrar::identifierOf(const QString& text) const
{
    std::lock_guard lock(m_registrationsLock);
    auto it = m_registrations.find(text);
    if (it == m_registrations.end())
        return std::nullopt;
    return it->second.identifier;
}

} // namespace kavro
