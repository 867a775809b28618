// The registrar's bookkeeping against an in-memory backend: what reaches the system, in which order,
// what is refused, what a press runs and what a release undoes.
#include "host/ShortcutRegistrar.h"
#include "support/FakeShortcutBackend.h"

#include <QtTest>
#include <memory>

using namespace kavro;
using namespace kavro::HotKeyModifiers;

namespace {

// Runs an operation and waits (on the event loop) for its completion.
struct Waiter {
    // The result lives behind a shared pointer so that the callback, which may run later from the
    // event loop, writes into storage that is still alive; it stays empty until the operation
    // completes.
    std::shared_ptr<std::optional<Result<Unit>>> slot = std::make_shared<std::optional<Result<Unit>>>();
    // Each callback holds its own copy of the shared pointer, and every call of it overwrites the
    // slot with the newest result.
    Callback<Unit> callback()
    {
        auto s = slot;
        return [s](Result<Unit> r) { *s = std::move(r); };
    }
    // Spins the event loop for up to 2000 ms instead of blocking. A completion that never arrives
    // becomes a failed result, so the caller's ok() check fails rather than the test hanging.
    Result<Unit> wait()
    {
        if (!QTest::qWaitFor([&] { return slot->has_value(); }, 2000))
            return Result<Unit>::failure(QStringLiteral("timed out"));
        // Unwraps the shared pointer, then the optional. This is only reached once qWaitFor has
        // seen has_value().
        return **slot;
    }
};

// Registers and waits for the outcome. It also fails when the registrar completes synchronously,
// so every test using it also checks that completion is deferred to the event loop.
Result<Unit> registerNow(
    ShortcutRegistrar& registrar, const QString& text, QObject* context, ShortcutRegistrar::Handler handler)
{
    Waiter waiter;
    registrar.registerShortcut(text, context, std::move(handler), waiter.callback());
    // Completion never arrives inside the call.
    if (waiter.slot->has_value())
        return Result<Unit>::failure(QStringLiteral("completed re-entrantly"));
    return waiter.wait();
}

} // namespace

// QtTest runs each private slot as a test. Each _data slot fills the rows its same-named test
// fetches with QFETCH.
class TestShortcutRegistrar : public QObject {
    Q_OBJECT
private slots:
    void registersDefaults();
    void refusesUnregistrable_data();
    void refusesUnregistrable();
    void sameCombinationHeldOnce_data();
    void sameCombinationHeldOnce();
    void refusedWhenAnotherProgramHoldsIt();
    void pressRunsHandlerWithText();
    void pressAfterContextGoneDoesNothing();
    void pressQueuedBeforeReleaseIsDropped();
    void releaseByExactText();
    void releaseAllReleasesEverything();
    void identifierReusedAfterRelease();
    void operationFromAnotherThread();
};

// The backend records each system call as a string. Comparing the whole list checks both the order
// of the calls and the arguments that reached the system.
void TestShortcutRegistrar::registersDefaults()
{
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar(backend);
    QObject view;
    for (const char* text : { "ctrl + space", "ctrl + shift + r", "ctrl + alt + down", "ctrl + alt + up" })
        QVERIFY(registerNow(registrar, QString::fromLatin1(text), &view, {}).ok());

    // Identifiers are taken from Accelerator::parse instead of being written out, so the
    // expectation follows whatever scheme it uses. value() is safe only because these four texts
    // have just registered.
    const auto id
        = [](const char* text) { return Accelerator::parse(QString::fromLatin1(text)).value().identifier; };
    // The two "ctrl + alt" rows share their first value and differ in the second, just as they
    // share modifiers and differ in key.
    const QStringList expected {
        QStringLiteral("register 0x4002 0x20 id=%1").arg(id("ctrl + space")),
        QStringLiteral("register 0x4006 0x52 id=%1").arg(id("ctrl + shift + r")),
        QStringLiteral("register 0x4003 0x28 id=%1").arg(id("ctrl + alt + down")),
        QStringLiteral("register 0x4003 0x26 id=%1").arg(id("ctrl + alt + up")),
    };
    QCOMPARE(backend.calls, expected);
    // hotKeys() is counted in std::size_t while registeredTexts() is a QStringList counted in int,
    // hence the two literal types.
    QCOMPARE(registrar.hotKeys().size(), std::size_t(4));
    QCOMPARE(registrar.registeredTexts().size(), 4);
}

// A text that does not parse names the offending word in quotes. A text that parses but has no key
// the system can take mentions "virtual-key". An empty text mentions "empty piece".
void TestShortcutRegistrar::refusesUnregistrable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("errorMentions");
    QTest::newRow("does not parse") << "ctrl + meta"
                                    << "\"meta\"";
    QTest::newRow("modifiers only") << "ctrl + shift"
                                    << "virtual-key";
    QTest::newRow("numpad key") << "ctrl + numpad1"
                                << "virtual-key";
    QTest::newRow("F25") << "ctrl + f25"
                         << "virtual-key";
    QTest::newRow("backslash character") << "ctrl + \\"
                                         << "virtual-key";
    QTest::newRow("empty") << ""
                           << "empty piece";
}

// For each row the refusal must come before anything reaches the backend, and nothing may be
// recorded as registered.
void TestShortcutRegistrar::refusesUnregistrable()
{
    QFETCH(QString, text);
    QFETCH(QString, errorMentions);
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar(backend);
    // A null context and an empty handler are enough here, because the text is refused before
    // either is used.
    const auto result = registerNow(registrar, text, nullptr, {});
    QVERIFY(!result.ok());
    QVERIFY2(result.error().contains(errorMentions), qPrintable(result.error()));
    QVERIFY(backend.calls.isEmpty()); // nothing reached the system
    QVERIFY(registrar.registeredTexts().isEmpty());
}

// In each row the second text is another spelling of the first combination: different case and
// spacing, a different modifier order, or "=" and "plus" naming one key.
void TestShortcutRegistrar::sameCombinationHeldOnce_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("same text") << "ctrl + space"
                               << "ctrl + space";
    QTest::newRow("other case and spacing") << "ctrl + space"
                                            << "Ctrl+SPACE";
    QTest::newRow("other modifier order") << "ctrl + shift + r"
                                          << "shift + ctrl + r";
    QTest::newRow("= and PLUS on one key") << "ctrl + ="
                                           << "ctrl + plus";
}

// The second registration must fail with a message mentioning "refused", while the first keeps its
// text, its single hold and its handler.
void TestShortcutRegistrar::sameCombinationHeldOnce()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar(backend);
    int firstPresses = 0;
    // This runs with a null context, yet the press below still reaches the handler, so a context
    // is not needed for delivery.
    QVERIFY(registerNow(registrar, first, nullptr, [&](const QString&) { ++firstPresses; }).ok());
    const auto refused = registerNow(registrar, second, nullptr, {});
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains(QLatin1String("refused")), qPrintable(refused.error()));
    // The first registration is untouched: its text and handler stay.
    QCOMPARE(registrar.registeredTexts(), QStringList { first });
    // Exactly one hold in the backend shows that the refused spelling never added a second one.
    QCOMPARE(backend.held().size(), std::size_t(1));
    const auto hotKey = registrar.hotKeys().front();
    // press() returns true when the backend finds a registration for the combination. The handler
    // runs later, which is why a retrying compare follows.
    QVERIFY(backend.press(hotKey.modifiers, hotKey.nativeKey));
    QTRY_COMPARE(firstPresses, 1);
}

void TestShortcutRegistrar::refusedWhenAnotherProgramHoldsIt()
{
    FakeShortcutBackend backend;
    // The backend refuses this combination as if another program held it, matching "ctrl + shift +
    // r" below.
    backend.holdElsewhere(Control | Shift, 'R');
    ShortcutRegistrar registrar(backend);
    const auto result = registerNow(registrar, QStringLiteral("ctrl + shift + r"), nullptr, {});
    QVERIFY(!result.ok());
    QVERIFY(registrar.registeredTexts().isEmpty());
    QVERIFY(registrar.hotKeys().empty());
    // Reported as taken, so that the prompter can tell the user; other failures are not.
    QVERIFY(registrar.isTaken(QStringLiteral("ctrl + shift + r")));
    // A text that does not parse, and one with no system key, both fail for reasons other than
    // being held, so isTaken stays false for them.
    QVERIFY(!registerNow(registrar, QStringLiteral("ctrl + meta"), nullptr, {}).ok());
    QVERIFY(!registrar.isTaken(QStringLiteral("ctrl + meta")));
    QVERIFY(!registerNow(registrar, QStringLiteral("ctrl + F25"), nullptr, {}).ok());
    QVERIFY(!registrar.isTaken(QStringLiteral("ctrl + F25")));
    // Held by this program: taken as well; a text that registers is not.
    QVERIFY(registerNow(registrar, QStringLiteral("ctrl + space"), nullptr, {}).ok());
    QVERIFY(!registrar.isTaken(QStringLiteral("ctrl + space")));
    QVERIFY(!registerNow(registrar, QStringLiteral("Ctrl+Space"), nullptr, {}).ok());
    QVERIFY(registrar.isTaken(QStringLiteral("Ctrl+Space")));
}

// The handler receives the text exactly as it was registered, with its own case and spacing, not a
// normalised form.
void TestShortcutRegistrar::pressRunsHandlerWithText()
{
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar(backend);
    QObject view;
    QStringList received;
    QVERIFY(registerNow(registrar, QStringLiteral("Ctrl + Space"), &view, [&](const QString& text) {
        received << text;
    }).ok());
    QVERIFY(registerNow(registrar, QStringLiteral("alt+up"), &view, [&](const QString& text) {
        received << text;
    }).ok());

    // The press is consumed (returns true), but the handler has not run yet; delivery is queued.
    QVERIFY(backend.press(Control, 0x20));
    QVERIFY(received.isEmpty()); // runs in the view's own turn of the event loop, not inside the press
    QVERIFY(backend.press(Alt, 0x26));
    // Only Alt with this key is registered, so Control with the same key finds no match and
    // returns false.
    QVERIFY(!backend.press(Control, 0x26)); // not ours: goes to the focused program
    // Both handlers ran, in the order of their presses.
    QTRY_COMPARE(received, (QStringList { QStringLiteral("Ctrl + Space"), QStringLiteral("alt+up") }));
}

// The context is destroyed at the end of the block. The press below is still consumed, but no
// handler runs.
void TestShortcutRegistrar::pressAfterContextGoneDoesNothing()
{
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar(backend);
    int presses = 0;
    {
        QObject view;
        QVERIFY(registerNow(registrar, QStringLiteral("ctrl + space"), &view, [&](const QString&) {
            ++presses;
        }).ok());
    }
    QVERIFY(backend.press(Control, 0x20));
    // Gives any queued delivery 20 ms to run before checking that none happened.
    QTest::qWait(20);
    QCOMPARE(presses, 0);
}

// A press is already queued when the text is released; the queued press must not run the handler.
void TestShortcutRegistrar::pressQueuedBeforeReleaseIsDropped()
{
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar(backend);
    QObject view;
    int presses = 0;
    QVERIFY(registerNow(registrar, QStringLiteral("ctrl + space"), &view, [&](const QString&) {
        ++presses;
    }).ok());
    QVERIFY(backend.press(Control, 0x20)); // queued for the view...
    // Released without a callback, so nothing waits for completion.
    registrar.release(QStringLiteral("ctrl + space")); // ...when the window closes
    QTest::qWait(20);
    QCOMPARE(presses, 0);
}

// Release matches registrations by exact text, not by combination.
void TestShortcutRegistrar::releaseByExactText()
{
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar(backend);
    int presses = 0;
    QVERIFY(registerNow(registrar, QStringLiteral("ctrl + space"), nullptr, [&](const QString&) {
        ++presses;
    }).ok());
    QVERIFY(registerNow(registrar, QStringLiteral("ctrl + alt + up"), nullptr, {}).ok());

    // Another spelling of the same combination is a text that is not registered: success, nothing done.
    Waiter other;
    // "CTRL+SPACE" was never registered under that text, so releasing it succeeds and leaves both
    // holds in place.
    registrar.release(QStringLiteral("CTRL+SPACE"), other.callback());
    QVERIFY(other.wait().ok());
    QCOMPARE(backend.held().size(), std::size_t(2));

    Waiter exact;
    registrar.release(QStringLiteral("ctrl + space"), exact.callback());
    // Release also completes on the event loop, never inside the call.
    QVERIFY(!exact.slot->has_value());
    QVERIFY(exact.wait().ok());
    QCOMPARE(registrar.registeredTexts(), QStringList { QStringLiteral("ctrl + alt + up") });
    QCOMPARE(backend.held().size(), std::size_t(1));
    QCOMPARE(registrar.hotKeys().size(), std::size_t(1));
    // After the release the backend finds no match and returns false, and the handler stays
    // silent.
    QVERIFY(!backend.press(Control, 0x20)); // reaches the focused program again
    QTest::qWait(10);
    QCOMPARE(presses, 0);
    QVERIFY(backend.calls.last().startsWith(QLatin1String("unregister id=")));
    // The unregister call carries the same identifier that register used for this combination.
    QCOMPARE(backend.calls.last(),
        QStringLiteral("unregister id=%1")
            .arg(Accelerator::parse(QStringLiteral("ctrl + space")).value().identifier));
}

// One call frees registrations made with different contexts.
void TestShortcutRegistrar::releaseAllReleasesEverything()
{
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar(backend);
    QObject mainView, prompterView;
    QVERIFY(registerNow(registrar, QStringLiteral("ctrl + space"), &prompterView, {}).ok());
    QVERIFY(registerNow(registrar, QStringLiteral("f5"), &mainView, {}).ok());
    Waiter waiter;
    registrar.releaseAll(waiter.callback());
    QVERIFY(waiter.wait().ok());
    QVERIFY(backend.held().empty());
    QVERIFY(registrar.hotKeys().empty());
    QVERIFY(registrar.registeredTexts().isEmpty());
    // Nothing left to press, and the combination can be registered again.
    QVERIFY(!backend.press(Control, 0x20));
    QVERIFY(registerNow(registrar, QStringLiteral("ctrl + space"), &prompterView, {}).ok());
    // Releasing with nothing held is no error.
    Waiter again;
    registrar.releaseAll(again.callback());
    QVERIFY(again.wait().ok());
}

// The identifier follows from the combination, so two combinations get different ones, and
// re-registering one after its release gets the same identifier back.
void TestShortcutRegistrar::identifierReusedAfterRelease()
{
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar(backend);
    QVERIFY(registerNow(registrar, QStringLiteral("ctrl + space"), nullptr, {}).ok());
    const auto before = registrar.identifierOf(QStringLiteral("ctrl + space"));
    QVERIFY(registerNow(registrar, QStringLiteral("ctrl + alt + up"), nullptr, {}).ok());
    // The short-circuit checks that before is engaged before it is dereferenced.
    QVERIFY(before && *before != *registrar.identifierOf(QStringLiteral("ctrl + alt + up")));
    Waiter waiter;
    registrar.release(QStringLiteral("ctrl + space"), waiter.callback());
    QVERIFY(waiter.wait().ok());
    QVERIFY(registerNow(registrar, QStringLiteral("ctrl + space"), nullptr, {}).ok());
    // Compares the optionals, so an empty result also fails.
    QCOMPARE(registrar.identifierOf(QStringLiteral("ctrl + space")), before);
}

void TestShortcutRegistrar::operationFromAnotherThread()
{
    // A registration requested from a worker thread is carried out on the GUI thread.
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar(backend);
    Waiter waiter;
    // QThread::create runs the lambda on the new thread, so registerShortcut is called off the GUI
    // thread.
    std::unique_ptr<QThread> worker(QThread::create(
        [&] { registrar.registerShortcut(QStringLiteral("ctrl + space"), nullptr, {}, waiter.callback()); }));
    worker->start();
    // The event loop keeps turning while the worker runs, so work the registrar queues to this
    // thread can execute.
    QVERIFY(QTest::qWaitFor([&] { return worker->isFinished(); }, 2000));
    QVERIFY(waiter.wait().ok());
    QCOMPARE(backend.held().size(), std::size_t(1));
    // The backend saw its call on the test's own thread, which is the GUI thread.
    QCOMPARE(backend.lastCallThread, QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestShortcutRegistrar)
#include "TestShortcutRegistrar.moc"
