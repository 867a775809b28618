#pragma once
// Hands a completion to a context object on the GUI thread, later (queued), and only while that
// context exists: the connection from the relay to the context ends with the context, so a page that
// was closed before its answer came never sees it. Used where work outlives the caller's request.
//
//     CallRelay* relay = CallRelay::create(this, context, [done, answer] { done(*answer); });
//     ... on any thread, once `answer` is filled in:  relay->fire();
#include <QObject>
#include <functional>

namespace kavro {

class CallRelay : public QObject {
    Q_OBJECT
public:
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

private:
    using QObject::QObject;
};

} // namespace kavro
