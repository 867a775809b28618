#pragma once
// The one rule for work that completes later: the completion is bound to a context object and never
// runs after that context is gone, as connect(sender, signal, context, slot) is. No caller keeps a
// QPointer to itself, a weak handle or a listener id for it.
//
//     api.request("sms_login", args, CallRelay::bind(this, [this](Result<Json, HttpError> r) { ... }));
//
// bind() returns a callable that may be called from any thread and copied freely: on the context's
// thread it runs the completion at once, from another thread queued to the context's thread; either way
// not at all once the context is destroyed. Underneath, one relay object per binding is connected to the
// context, so the context's end cuts the connection; the relay goes with the last copy of the callable
// (at once on its own thread, else through the event loop).
//
// create()/fire() is the same for work that a service runs on a thread of its own and that fills in
// its answer before firing:
//
//     CallRelay* relay = CallRelay::create(this, context, [done, answer] { done(*answer); });
//     ... on any thread, once `answer` is filled in:  relay->fire();
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <tuple>

namespace kavro {

class CallRelay : public QObject {
    Q_OBJECT
public:
    // A completion bound to `context` (which must exist when bind() is called).
    template <typename... Args>
    static std::function<void(Args...)> bind(QObject* context, std::function<void(Args...)> done)
    {
        using Arguments = std::tuple<std::decay_t<Args>...>;
        // The arguments of a call travel beside the relay: its signal carries none.
        struct Bound {
            std::unique_ptr<CallRelay, void (*)(CallRelay*)> relay { new CallRelay(nullptr),
                [](CallRelay* r) {
                    if (r->thread() == QThread::currentThread()) {
                        delete r;
                    } else {
                        r->deleteLater();
                    }
                } };
        };
        auto bound = std::make_shared<Bound>();
        CallRelay* relay = bound->relay.get();
        connect(
            relay, &CallRelay::carry, context, [done = std::move(done)](const std::shared_ptr<void>& call) {
                std::apply(done, std::move(*std::static_pointer_cast<Arguments>(call)));
            });
        return [bound](Args... args) {
            emit bound->relay->carry(std::make_shared<Arguments>(std::forward<Args>(args)...));
        };
    }
    template <typename F> static auto bind(QObject* context, F done)
    {
        return bind(context, std::function(std::move(done)));
    }

    // Create on the GUI thread while `context` exists. `owner` (the service) owns the relay and must
    // outlive every fire().
    static CallRelay* create(QObject* owner, QObject* context, std::function<void()> action)
    {
        auto* relay = new CallRelay(owner);
        connect(relay, &CallRelay::ready, context, std::move(action));
        return relay;
    }

    // Runs the action from the owner thread's event loop (unless the context is gone), then deletes
    // the relay. Safe from any thread; call once.
    void fire()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit ready();
                deleteLater();
            },
            Qt::QueuedConnection);
    }

    static void post(QObject* owner, QObject* context, std::function<void()> action)
    {
        create(owner, context, std::move(action))->fire();
    }

signals:
    void ready();
    // One call of a bound completion, its arguments type-erased.
    void carry(const std::shared_ptr<void>& call);

private:
    using QObject::QObject;
};

} // namespace kavro
