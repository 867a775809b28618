// The prompter's binding run, its release on close and on teardown, and rebinding when "hotkeys"
// changes, against an in-memory hot-key backend.
#include "host/SettingsStore.h"
#include "prompter/PrompterSettings.h"
#include "prompter/PrompterShortcuts.h"
#include "support/FakeShortcutBackend.h"
#include "support/TempSettings.h"

#include <QtTest>
#include <map>
#include <memory>

using namespace kavro;
using namespace kavro::HotKeyModifiers;
using kavro::test::TempSettings;

namespace {

// Listed in play, reset, forward, backward order. The speed keys are left unset, so binding these
// holds exactly four combinations (the "defaults" row and bindsOnce expect 4). With the speed keys
// added, they also match what the view reads when nothing is stored (hotkeysFromSettings).
const HotkeyBindings defaults { QStringLiteral("ctrl + space"), QStringLiteral("ctrl + shift + r"),
    QStringLiteral("ctrl + alt + down"), QStringLiteral("ctrl + alt + up") };

// Assumes the text parses, because value() is called unchecked. The identifier is the one the fake
// backend logs as "unregister id=N", so closeReleasesInOrderBeforeWindowGoes can build its
// expected log from the texts alone.
quint16 idOf(const QString& text)
{
    return Accelerator::parse(text).value().identifier;
}

// Member order matters. The backend is built before the registrar that wraps it, and both before
// shortcuts. The actions map comes before shortcuts because make() captures it. Destruction runs
// in reverse, so shortcuts is destroyed while the registrar and backend still exist, which
// teardownReleasesWithoutClose relies on.
struct Fixture {
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar { backend };
    std::map<QString, int> actions; // action name -> times run
    std::unique_ptr<PrompterShortcuts> shortcuts = make();

    std::unique_ptr<PrompterShortcuts> make()
    {
        // Each action closure increments its name's entry. std::map default-inserts 0, so reading
        // an action that never ran yields 0 rather than failing (speedKeysRunTheirActions checks
        // play == 0).
        auto count
            = [this](const char* name) { return [this, name] { ++actions[QString::fromLatin1(name)]; }; };
        // The order must match PrompterActions: play, reset, forward, backward, faster, slower.
        return std::make_unique<PrompterShortcuts>(registrar,
            PrompterActions { count("play"), count("reset"), count("forward"), count("backward"),
                count("faster"), count("slower") });
    }
    // The spy is made before start(). QSignalSpy::wait only counts signals that arrive while it
    // waits, so "bound" must come from the event loop after start() returns. A run that bound
    // nothing still ends in State::Bound (the "all empty" row).
    bool bind(const HotkeyBindings& bindings)
    {
        QSignalSpy spy(shortcuts.get(), &PrompterShortcuts::bound);
        shortcuts->start(bindings);
        return spy.wait(2000) && shortcuts->state() == PrompterShortcuts::State::Bound;
    }
    // Returns the "unregister" entries of the backend log in log order, for comparison with the
    // log's first entries.
    QStringList unregisterCalls() const
    {
        QStringList out;
        for (const QString& call : backend.calls)
            if (call.startsWith(QLatin1String("unregister")))
                out << call;
        return out;
    }
};

} // namespace

class TestPrompterShortcuts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void bindingRun_data();
    void bindingRun();
    void releasesEverythingFirst();
    void pressesRunActions();
    void closeReleasesInOrderBeforeWindowGoes();
    void closeAfterPartialBindingReleasesWhatWasBound();
    void closeWhileBindingStopsIt();
    void teardownReleasesWithoutClose();
    void bindsOnce();
    void rebindsWhenHotkeysChange();
    void hotkeysFromSettings_data();
    void hotkeysFromSettings();
    void speedKeysRunTheirActions();
    void takenKeyIsAnnounced();
};

void TestPrompterShortcuts::bindingRun_data()
{
    QTest::addColumn<QStringList>("texts"); // play, reset, forward, backward
    QTest::addColumn<QStringList>("heldElsewhere"); // "modifiers:vk" held by another program
    QTest::addColumn<QStringList>("held"); // expected held texts, in order

    // The first failing entry ends the run, and everything after it stays unbound. An empty text
    // is skipped without ending it. A duplicate (in any spelling), unparsable text, a missing key,
    // a numpad key, or a combination held elsewhere all count as failures.
    const QStringList d { defaults.play, defaults.reset, defaults.forward, defaults.backward };
    QTest::newRow("defaults") << d << QStringList {} << d;
    QTest::newRow("empty reset is skipped")
        << QStringList { d[0], "", d[2], d[3] } << QStringList {} << QStringList { d[0], d[2], d[3] };
    QTest::newRow("all empty") << QStringList { "", "", "", "" } << QStringList {} << QStringList {};
    QTest::newRow("play and reset the same")
        << QStringList { d[0], d[0], d[2], d[3] } << QStringList {} << QStringList { d[0] };
    QTest::newRow("same combination, other spelling")
        << QStringList { d[0], "Ctrl+Space", d[2], d[3] } << QStringList {} << QStringList { d[0] };
    QTest::newRow("reset does not parse")
        << QStringList { d[0], "ctrl + meta + r", d[2], d[3] } << QStringList {} << QStringList { d[0] };
    QTest::newRow("play without a key stops everything")
        << QStringList { "ctrl + shift", d[1], d[2], d[3] } << QStringList {} << QStringList {};
    QTest::newRow("numpad key") << QStringList { d[0], d[1], "ctrl + numpad2", d[3] } << QStringList {}
                                << QStringList { d[0], d[1] };
    QTest::newRow("forward held by another program")
        << d << QStringList { "3:40" } << QStringList { d[0], d[1] };
    QTest::newRow("key without modifier")
        << QStringList { "f9", "", "", "" } << QStringList {} << QStringList { "f9" };
}

void TestPrompterShortcuts::bindingRun()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, heldElsewhere);
    QFETCH(QStringList, held);
    Fixture f;
    // Each "modifiers:vk" entry is split at the colon into the two numbers the fake backend marks
    // as owned by another program.
    for (const QString& combo : heldElsewhere)
        f.backend.holdElsewhere(combo.section(':', 0, 0).toUInt(), combo.section(':', 1, 1).toUInt());
    QVERIFY(f.bind({ texts[0], texts[1], texts[2], texts[3] }));
    QCOMPARE(f.shortcuts->heldTexts(), held);
    // The view, the registrar and the backend must all agree on how many combinations are held.
    QCOMPARE(f.registrar.registeredTexts().size(), held.size());
    QCOMPARE(f.backend.held().size(), std::size_t(held.size()));
}

void TestPrompterShortcuts::releasesEverythingFirst()
{
    Fixture f;
    // An earlier prompter view left its shortcuts behind (and its handlers lead nowhere now).
    QObject earlierView;
    // Registered straight through the registrar with empty handlers. QTRY waits for the backend to
    // hold all four, and the log is then cleared so it starts at bind().
    for (const QString& text : { defaults.play, defaults.reset, defaults.forward, defaults.backward })
        f.registrar.registerShortcut(text, &earlierView, {});
    QTRY_COMPARE(f.backend.held().size(), std::size_t(4));
    f.backend.calls.clear();

    QVERIFY(f.bind(defaults));
    QCOMPARE(f.shortcuts->heldTexts().size(), 4);
    // Everything was released before the first registration.
    QCOMPARE(f.backend.calls.mid(0, 4), f.unregisterCalls().mid(0, 4));
    QVERIFY(f.backend.calls[4].startsWith(QStringLiteral("register 0x4002 0x20")));
}

void TestPrompterShortcuts::pressesRunActions()
{
    Fixture f;
    QVERIFY(f.bind(defaults));
    // press() returns true only while the combination is held (the post-close checks rely on
    // false). Seven presses are expected to give play 2, reset 1, forward 1, backward 3.
    QVERIFY(f.backend.press(Control, 0x20));
    QVERIFY(f.backend.press(Control, 0x20));
    QVERIFY(f.backend.press(Control | Shift, 'R'));
    QVERIFY(f.backend.press(Control | Alt, 0x28));
    QVERIFY(f.backend.press(Control | Alt, 0x26));
    QVERIFY(f.backend.press(Control | Alt, 0x26));
    QVERIFY(f.backend.press(Control | Alt, 0x26));
    // Actions run asynchronously, so QTRY waits on the last action pressed before the rest are
    // compared directly.
    QTRY_COMPARE(f.actions[QStringLiteral("backward")], 3);
    QCOMPARE(f.actions[QStringLiteral("play")], 2);
    QCOMPARE(f.actions[QStringLiteral("reset")], 1);
    QCOMPARE(f.actions[QStringLiteral("forward")], 1);
}

void TestPrompterShortcuts::closeReleasesInOrderBeforeWindowGoes()
{
    Fixture f;
    QVERIFY(f.bind(defaults));
    f.backend.calls.clear();
    bool closed = false;
    // The sentinel 99 makes the check fail if the close callback never ran. Inside the callback
    // the held count must already be 0, so the release completes before the window is let go.
    std::size_t heldWhenClosed = 99;
    f.shortcuts->closeRequested([&] {
        closed = true;
        heldWhenClosed = f.backend.held().size();
    });
    QTRY_VERIFY(closed);
    QCOMPARE(heldWhenClosed, std::size_t(0));
    const QStringList expected { QStringLiteral("unregister id=%1").arg(idOf(defaults.play)),
        QStringLiteral("unregister id=%1").arg(idOf(defaults.reset)),
        QStringLiteral("unregister id=%1").arg(idOf(defaults.forward)),
        QStringLiteral("unregister id=%1").arg(idOf(defaults.backward)) };
    QCOMPARE(f.backend.calls, expected);
    QCOMPARE(f.shortcuts->state(), PrompterShortcuts::State::Released);
    // The combinations reach the focused program again, and the view does not bind again.
    QVERIFY(!f.backend.press(Control, 0x20));
    // Once released, a rebind is ignored: after a short wait nothing is held.
    f.shortcuts->rebind(defaults);
    QTest::qWait(20);
    QVERIFY(f.backend.held().empty());
    // A second close request (e.g. the system's after the view's own button) just lets the window go.
    bool again = false;
    f.shortcuts->closeRequested([&] { again = true; });
    QVERIFY(again);
}

void TestPrompterShortcuts::closeAfterPartialBindingReleasesWhatWasBound()
{
    Fixture f;
    // The duplicate at reset ends the run after play, so the close has only play to release.
    QVERIFY(f.bind({ defaults.play, defaults.play, defaults.forward, defaults.backward }));
    QCOMPARE(f.shortcuts->heldTexts(), QStringList { defaults.play });
    bool closed = false;
    f.shortcuts->closeRequested([&] { closed = true; });
    QTRY_VERIFY(closed);
    QVERIFY(f.backend.held().empty());
    QVERIFY(!f.backend.press(Control, 0x20));
}

void TestPrompterShortcuts::closeWhileBindingStopsIt()
{
    Fixture f;
    // Not waiting for "bound": close arrives while the run is partway through its registrations.
    f.shortcuts->start(defaults);
    // Let the run get part of the way.
    QTRY_VERIFY(!f.backend.held().empty());
    bool closed = false;
    f.shortcuts->closeRequested([&] { closed = true; });
    QTRY_VERIFY(closed);
    // After the close, no late completion of the interrupted run may register anything.
    QTest::qWait(20); // any completion still queued must not register anything now
    QVERIFY(f.backend.held().empty());
    QVERIFY(f.registrar.registeredTexts().isEmpty());
}

void TestPrompterShortcuts::teardownReleasesWithoutClose()
{
    Fixture f;
    QVERIFY(f.bind(defaults));
    // Destroying the view releases synchronously, with no QTRY, even though closeRequested was
    // never called.
    f.shortcuts.reset(); // the view is taken down while its window stays
    QVERIFY(f.backend.held().empty());
    QVERIFY(f.registrar.registeredTexts().isEmpty());

    // Taken down in the middle of its binding run: what it registered is released too.
    f.shortcuts = f.make();
    f.shortcuts->start(defaults);
    // Waits until at least two combinations are held, then destroys the view mid-run. The wait
    // afterwards covers any registration still in flight.
    QTRY_VERIFY(f.backend.held().size() >= 2);
    f.shortcuts.reset();
    QTest::qWait(20);
    QVERIFY(f.backend.held().empty());
}

void TestPrompterShortcuts::bindsOnce()
{
    Fixture f;
    QVERIFY(f.bind(defaults));
    const int calls = f.backend.calls.size();
    // A second start() is ignored: no backend calls are made and the four original bindings stay.
    f.shortcuts->start(HotkeyBindings { QStringLiteral("f1"), {}, {}, {} });
    QTest::qWait(20);
    QCOMPARE(f.backend.calls.size(), calls);
    QCOMPARE(f.shortcuts->heldTexts().size(), 4);
}

void TestPrompterShortcuts::rebindsWhenHotkeysChange()
{
    TempSettings settings;
    // Two stores over the same settings. The shortcuts read prompterView, and writes through
    // mainView reach them as change notices, each followed by a fresh "bound".
    auto mainView = settings.makeStore();
    auto prompterView = settings.makeStore();
    Fixture f;
    QSignalSpy bound(f.shortcuts.get(), &PrompterShortcuts::bound);
    f.shortcuts->start(*prompterView);
    QVERIFY(bound.wait(2000));
    QCOMPARE(f.shortcuts->heldTexts(),
        (QStringList { defaults.play, defaults.reset, defaults.forward, defaults.backward,
            QString::fromLatin1(HotkeyBindings::kDefaultFaster),
            QString::fromLatin1(HotkeyBindings::kDefaultSlower) }));

    // The shortcut page in the main window records a new play shortcut and clears backward.
    HotkeyBindings changed = defaults;
    // changed copies defaults, whose speed keys are unset, so after the rebind only play, reset
    // and forward are held.
    changed.play = QStringLiteral("alt + p");
    changed.backward.clear();
    mainView->set(settings::hotkeys, changed.toJson());
    QVERIFY(bound.wait(2000));
    QCOMPARE(f.shortcuts->heldTexts(), (QStringList { changed.play, defaults.reset, defaults.forward }));
    QVERIFY(!f.backend.press(Control, 0x20)); // the old play combination is free again
    QVERIFY(!f.backend.press(Control | Alt, 0x26)); // so is the cleared one
    QVERIFY(f.backend.press(Alt, 'P'));
    QTRY_COMPARE(f.actions[QStringLiteral("play")], 1);

    // After the window closed, changes bind nothing.
    bool closed = false;
    f.shortcuts->closeRequested([&] { closed = true; });
    QTRY_VERIFY(closed);
    // After the close, a settings change must bind nothing again.
    mainView->set(settings::hotkeys, defaults.toJson());
    QTest::qWait(50);
    QVERIFY(f.backend.held().empty());
}

void TestPrompterShortcuts::hotkeysFromSettings_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("held");
    const QString faster = QString::fromLatin1(HotkeyBindings::kDefaultFaster);
    const QString slower = QString::fromLatin1(HotkeyBindings::kDefaultSlower);
    QTest::newRow("nothing stored: defaults")
        << QString()
        << QStringList { defaults.play, defaults.reset, defaults.forward, defaults.backward, faster, slower };
    // Stored before the speed keys existed: the four as stored, the speed keys at their defaults.
    QTest::newRow("stored texts") << R"({"play":"f8","reset":"","forward":"f9","backward":"f10"})"
                                  << QStringList { "f8", "f9", "f10", faster, slower };
    // A missing reset and a non-string forward are both treated as empty: skipped without ending
    // the run.
    QTest::newRow("missing and non-string members")
        << R"({"play":"f8","forward":7,"backward":"f10"})" << QStringList { "f8", "f10", faster, slower };
    // A speed key stored as "" stays cleared rather than falling back to its default.
    QTest::newRow("speed keys stored, one cleared")
        << R"({"play":"f8","reset":"","forward":"","backward":"","faster":"","slower":"alt + -"})"
        << QStringList { "f8", "alt + -" };
}

void TestPrompterShortcuts::hotkeysFromSettings()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, held);
    TempSettings settings;
    // An empty row stores nothing, so the view falls back to the defaults.
    if (!stored.isEmpty())
        settings.storeRaw("hotkeys", stored.toStdString());
    auto view = settings.makeStore();
    Fixture f;
    QSignalSpy bound(f.shortcuts.get(), &PrompterShortcuts::bound);
    f.shortcuts->start(*view);
    QVERIFY(bound.wait(2000));
    QCOMPARE(f.shortcuts->heldTexts(), held);
}

void TestPrompterShortcuts::speedKeysRunTheirActions()
{
    Fixture f;
    HotkeyBindings bindings = defaults;
    bindings.faster = QString::fromLatin1(HotkeyBindings::kDefaultFaster);
    bindings.slower = QString::fromLatin1(HotkeyBindings::kDefaultSlower);
    QVERIFY(f.bind(bindings));
    QCOMPARE(f.shortcuts->heldTexts().size(), 6);
    // Each press must be held. QTRY then waits for the two faster runs and the one slower run,
    // while play stays at 0.
    QVERIFY(f.backend.press(Control | Alt, 0xBB)); // the key that carries = and +
    QVERIFY(f.backend.press(Control | Alt, 0xBB));
    QVERIFY(f.backend.press(Control | Alt, 0xBD)); // minus
    QTRY_COMPARE(f.actions[QStringLiteral("faster")], 2);
    QTRY_COMPARE(f.actions[QStringLiteral("slower")], 1);
    QCOMPARE(f.actions[QStringLiteral("play")], 0);
    // Stored and read back like the other four.
    QCOMPARE(HotkeyBindings::fromJson(bindings.toJson()), bindings);
}

void TestPrompterShortcuts::takenKeyIsAnnounced()
{
    Fixture f;
    f.backend.holdElsewhere(Control | Alt, 0x28);
    QSignalSpy taken(f.shortcuts.get(), &PrompterShortcuts::shortcutTaken);
    QVERIFY(f.bind(defaults));
    // Exactly one announcement is made, for forward. The run stops there, so backward is never
    // tried and cannot be announced.
    QCOMPARE(taken.size(), 1);
    QCOMPARE(taken.front().front().toString(), defaults.forward);
    QCOMPARE(f.shortcuts->takenTexts(), QStringList { defaults.forward });
    // A text that does not parse fails too, but nobody else holds it: not announced.
    Fixture g;
    QSignalSpy none(g.shortcuts.get(), &PrompterShortcuts::shortcutTaken);
    // The text has no key, so it fails to parse. No other program holds it, so it is neither
    // announced nor listed in takenTexts.
    QVERIFY(g.bind({ QStringLiteral("ctrl + meta"), {}, {}, {} }));
    QCOMPARE(none.size(), 0);
    QVERIFY(g.shortcuts->takenTexts().isEmpty());
}

// Runs without a GUI application, since the fake backend needs no display.
QTEST_GUILESS_MAIN(TestPrompterShortcuts)
#include "TestPrompterShortcuts.moc"
