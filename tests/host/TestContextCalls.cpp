// Every call that completes later is bound to a context object: its completion runs while the context
// exists and never after it is gone. One table over the calls of the host: (call, context destroyed
// before or after the answer) → the completion ran or not. Run under ASan, a completion that reached a
// destroyed context would be a use after free.
#include "host/CallRelay.h"
#include "host/HostCommandRegistry.h"
#include "support/TempSettings.h"

#include <QThread>
#include <QtTest>
#include <functional>
#include <memory>

using namespace kavro;

namespace {

// Starts a call whose completion sets `ran` (and touches the context, so that a late run is caught by
// ASan) and returns what makes the answer arrive.
using Scenario = std::function<std::function<void()>(QObject* context, bool& ran)>;

struct Rig {
    HostCommandRegistry registry;
    test::TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    std::unique_ptr<SettingsStore> other = settings.makeStore();
    const SettingKey<Json> key { "contextCalls", nullptr };
};

Scenario scenario(const QString& call, Rig& rig)
{
    if (call == "CallRelay::bind") {
        return [](QObject* context, bool& ran) {
            auto done = CallRelay::bind(
                context, [context, &ran](int value) { ran = context->parent() == nullptr && value == 7; });
            return [done] { done(7); };
        };
    }
    if (call == "CallRelay::bind from a thread") {
        return [](QObject* context, bool& ran) {
            auto done = CallRelay::bind(context, [context, &ran](const QString& value) {
                ran = context->thread() == QThread::currentThread() && value == "answer";
            });
            return [done] {
                std::unique_ptr<QThread> worker(QThread::create([done] { done(QStringLiteral("answer")); }));
                worker->start();
                worker->wait();
            };
        };
    }
    if (call == "CallRelay::create") {
        return [&rig](QObject* context, bool& ran) {
            CallRelay* relay = CallRelay::create(
                &rig.registry, context, [context, &ran] { ran = context->parent() == nullptr; });
            return [relay] { relay->fire(); };
        };
    }
    if (call == "HostCommandRegistry::invoke") {
        return [&rig](QObject* context, bool& ran) {
            auto pending = std::make_shared<Callback<Json>>();
            rig.registry.registerCommand(QStringLiteral("later"), &rig.registry,
                [pending](const Json&, Callback<Json> done) { *pending = done; });
            rig.registry.invoke(QStringLiteral("later"), Json::object(), context,
                [context, &ran](Result<Json> result) { ran = result.ok() && context->parent() == nullptr; });
            return [pending] { (*pending)(Result<Json>::success(Json(1))); };
        };
    }
    if (call == "HostCommandRegistry::registerCommand") {
        // The handler's context is the one destroyed; the caller stays.
        return [&rig](QObject* context, bool& ran) {
            rig.registry.registerCommand(
                QStringLiteral("bound"), context, [context, &ran](const Json&, Callback<Json> done) {
                    ran = context->parent() == nullptr;
                    done(Result<Json>::success(nullptr));
                });
            return
                [&rig] { rig.registry.invoke(QStringLiteral("bound"), Json::object(), &rig.registry, {}); };
        };
    }
    if (call == "SettingsStore::watch") {
        return [&rig](QObject* context, bool& ran) {
            rig.store->watch(rig.key, context, [context, &ran](const Json& value) {
                ran = context->parent() == nullptr && value == Json(3);
            });
            return [&rig] { rig.other->set(rig.key, 3); };
        };
    }
    return {};
}

} // namespace

class TestContextCalls : public QObject {
    Q_OBJECT
private slots:
    void completionFollowsItsContext_data();
    void completionFollowsItsContext();
    void unregisteredCommandIsNotFound();
};

void TestContextCalls::completionFollowsItsContext_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("destroyedBefore");
    QTest::addColumn<bool>("runs");
    for (const char* call :
        { "CallRelay::bind", "CallRelay::bind from a thread", "CallRelay::create",
            "HostCommandRegistry::invoke", "HostCommandRegistry::registerCommand", "SettingsStore::watch" }) {
        QTest::addRow("%s, context destroyed after the answer", call)
            << QString::fromLatin1(call) << false << true;
        QTest::addRow("%s, context destroyed before the answer", call)
            << QString::fromLatin1(call) << true << false;
    }
}

void TestContextCalls::completionFollowsItsContext()
{
    QFETCH(QString, call);
    QFETCH(bool, destroyedBefore);
    QFETCH(bool, runs);
    Rig rig;
    const Scenario start = scenario(call, rig);
    QVERIFY(start);
    bool ran = false;
    auto context = std::make_unique<QObject>();
    const std::function<void()> answer = start(context.get(), ran);
    if (destroyedBefore) {
        context.reset();
    }
    answer();
    // Queued answers arrive; a settings notice takes one turn, a relay's deletion another.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCOMPARE(ran, runs);
    context.reset();
}

void TestContextCalls::unregisteredCommandIsNotFound()
{
    HostCommandRegistry registry;
    auto owner = std::make_unique<QObject>();
    registry.registerCommand(QStringLiteral("gone"), owner.get(),
        [](const Json&, Callback<Json> done) { done(Result<Json>::success(nullptr)); });
    QVERIFY(registry.contains(QStringLiteral("gone")));
    owner.reset();
    QVERIFY(!registry.contains(QStringLiteral("gone")));
    std::optional<Result<Json>> answer;
    registry.invoke(
        QStringLiteral("gone"), Json::object(), &registry, [&](Result<Json> result) { answer = result; });
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->error(), QStringLiteral("command gone not found"));
}

QTEST_GUILESS_MAIN(TestContextCalls)
#include "TestContextCalls.moc"
