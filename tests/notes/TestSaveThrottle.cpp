// The save throttle and the autosave of the current note, in virtual time.
#include "NotesTestSupport.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NoteDocument.h"
#include "notes/NoteSettings.h"
#include "notes/SaveThrottle.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QtTest>

using namespace kavro;
using kavro::test::VirtualClock;

class TestSaveThrottle : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all slots. Test mode points QStandardPaths at test locations, so the
    // settings store used below does not touch the user's own.
    void initTestCase();
    void threeChangesOneSecondApart();
    void burstEndsWithLastStateSaved_data();
    void burstEndsWithLastStateSaved();
    void singleChangeSavedOnceAtOnce();
    void selectingWritesNoteAndSendsNothing();
    void waitingSaveSurvivesSwitchingNotes();
    void waitingSaveSurvivesEndOfView();
    void waitingSaveSentWhenNoteBecomesNone();
    void throttleBeginsAnewAfterNone();
};

namespace {
// Records when a save happened in virtual milliseconds and which title it carried.
struct Saved {
    qint64 at;
    QString title;
};

// Builds the stored form of a note whose title heading holds the given text, followed by an empty
// paragraph; store contents and request bodies are compared against it.
Json treeWithTitle(const QString& title)
{
    return encodeTree(Node::make(
        NodeType::Doc, { Node::heading(1, { Node::makeText(title) }), Node::make(NodeType::Paragraph) }));
}
} // namespace

void TestSaveThrottle::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

// The submission at 0 is saved at once. "two" at 1000 and "three" at 2000 wait, and one trailing
// save at 5000 carries only the latest, "three", so "two" is never sent. Afterwards no timer
// remains.
void TestSaveThrottle::threeChangesOneSecondApart()
{
    VirtualClock clock;
    std::vector<Saved> saved;
    SaveThrottle throttle(clock, [&](const SaveSubmission& s) {
        saved.push_back({ clock.monotonicMs(), s.title });
    });
    throttle.submit({ 1, "one", "" });
    clock.advance(1000);
    throttle.submit({ 1, "two", "" });
    clock.advance(1000);
    throttle.submit({ 1, "three", "" });
    clock.advance(20000);
    QCOMPARE(saved.size(), std::size_t(2));
    QCOMPARE(saved[0].at, qint64(0));
    QCOMPARE(saved[0].title, QStringLiteral("one"));
    QCOMPARE(saved[1].at, qint64(5000));
    QCOMPARE(saved[1].title, QStringLiteral("three"));
    QVERIFY(!throttle.timerActive());
    QCOMPARE(clock.activeTimerCount(), 0);
}

// The gaps straddle the 5000 ms interval, including one just below it and one just above it.
void TestSaveThrottle::burstEndsWithLastStateSaved_data()
{
    QTest::addColumn<qint64>("gap");
    QTest::addColumn<qint64>("duration");
    QTest::newRow("fast typing") << qint64(100) << qint64(23000);
    QTest::newRow("slow typing") << qint64(1700) << qint64(20000);
    QTest::newRow("just under the interval") << qint64(4999) << qint64(30000);
    QTest::newRow("just over the interval") << qint64(5001) << qint64(30000);
}

void TestSaveThrottle::burstEndsWithLastStateSaved()
{
    QFETCH(qint64, gap);
    QFETCH(qint64, duration);
    VirtualClock clock;
    std::vector<Saved> saved;
    SaveThrottle throttle(clock, [&](const SaveSubmission& s) {
        saved.push_back({ clock.monotonicMs(), s.title });
    });
    int n = 0;
    qint64 lastAt = 0;
    // With gap 1700 and duration 20000, submissions fall at 0, 1700 … 18700: twelve in all, and
    // lastAt is 18700.
    for (qint64 t = 0; t <= duration; t += gap) {
        // The clock only advances by a difference, so this steps from the current virtual time to
        // t.
        clock.advance(t - clock.monotonicMs());
        throttle.submit({ 7, QString::number(++n), "" });
        lastAt = t;
    }
    clock.advance(60000);
    QVERIFY(!saved.empty());
    QCOMPARE(saved.front().at, qint64(0)); // leading save
    QCOMPARE(saved.back().title, QString::number(n));
    // The last state must be saved no later than one interval after the last submission.
    QVERIFY2(saved.back().at <= lastAt + 5000, qPrintable(QString::number(saved.back().at - lastAt)));
    // Saves are spaced: never two within less than the interval, except a save that follows a pause.
    for (std::size_t i = 1; i < saved.size(); ++i) {
        // When the gap exceeds the interval, each submission can be saved at once as a leading
        // save after a pause, so the spacing check is waived.
        QVERIFY2(saved[i].at - saved[i - 1].at >= 5000 || gap > 5000,
            qPrintable(QStringLiteral("saves at %1 and %2").arg(saved[i - 1].at).arg(saved[i].at)));
    }
    // Continuous typing is saved about every 5,000 ms.
    if (gap < 5000) {
        // With duration 20000 this allows between 3 and 6 saves.
        QVERIFY(static_cast<qint64>(saved.size()) >= duration / 5000 - 1);
        QVERIFY(static_cast<qint64>(saved.size()) <= duration / 5000 + 2);
    }
    QCOMPARE(clock.activeTimerCount(), 0);
}

void TestSaveThrottle::singleChangeSavedOnceAtOnce()
{
    VirtualClock clock;
    int saves = 0;
    SaveThrottle throttle(clock, [&](const SaveSubmission&) { ++saves; });
    throttle.submit({ 1, "a", "" });
    QCOMPARE(saves, 1);
    clock.advance(30000);
    QCOMPARE(saves, 1); // the trailing edge has nothing left to save
    throttle.submit({ 1, "b", "" }); // long after: due again
    QCOMPARE(saves, 2);
}

namespace {
// Wires a virtual clock, a temporary settings store, a scripted server, the notes service, the
// current note and its autosave. Members are built in declaration order, and later ones use
// earlier ones. Autosave is held in a unique_ptr so a test can destroy it to end the view.
struct AutosaveRig {
    VirtualClock clock;
    test::TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    test::ScriptedRequests server;
    NotesService service { server.function(), clock, nullptr, nullptr, {} };
    CurrentNote current;
    std::unique_ptr<NoteAutosave> autosave = std::make_unique<NoteAutosave>(current, *store, service, clock);

    AutosaveRig()
    {
        // Server calls are stamped with virtual time, so atMs matches clock.advance steps.
        server.now = [this] { return clock.monotonicMs(); };
    }
    std::vector<test::ScriptedRequests::Call> updates() const
    {
        std::vector<test::ScriptedRequests::Call> out;
        for (const auto& call : server.calls) {
            if (call.endpoint == "update_content") {
                out.push_back(call);
            }
        }
        return out;
    }
    static NoteBody body(const test::ScriptedRequests::Call& call)
    {
        return decodeStorageText(QString::fromStdString(call.arguments.at("content").get<std::string>()));
    }
};
} // namespace

// Selecting a note writes its content to the settings store, with "" giving Json(""). No request
// is sent, even after 20000 ms.
void TestSaveThrottle::selectingWritesNoteAndSendsNothing()
{
    AutosaveRig rig;
    rig.current.select(11, "A", "");
    QVERIFY(rig.store->get(settings::note) == Json(""));
    rig.current.select(12, "B", treeWithTitle("B"));
    QVERIFY(rig.store->get(settings::note) == treeWithTitle("B"));
    rig.clock.advance(20000);
    test::drainEvents();
    QVERIFY(rig.server.calls.empty());
}

// A1 is saved at 0 and A2 waits. Switching to B at 2000 sends A2 under id 11 at that moment and
// resets the store to B's empty content. B1 is then saved under id 12.
void TestSaveThrottle::waitingSaveSurvivesSwitchingNotes()
{
    AutosaveRig rig;
    rig.current.select(11, "A", "");
    rig.current.edit("A1", treeWithTitle("A1")); // saved at once
    rig.clock.advance(1000);
    rig.current.edit("A2", treeWithTitle("A2")); // waits for the interval
    QVERIFY(rig.store->get(settings::note) == treeWithTitle("A2")); // the prompter sees it at once
    QCOMPARE(rig.updates().size(), std::size_t(1));
    rig.clock.advance(1000);
    rig.current.select(12, "B", "");
    auto updates = rig.updates();
    QCOMPARE(updates.size(), std::size_t(2));
    QCOMPARE(updates[1].atMs, qint64(2000));
    QVERIFY(updates[1].arguments.at("id") == Json(11));
    QCOMPARE(AutosaveRig::body(updates[1]).title, QStringLiteral("A2"));
    QVERIFY(rig.store->get(settings::note) == Json(""));
    // B edited right away: A's change is not replaced by it, and B's change is saved too.
    rig.current.edit("B1", treeWithTitle("B1"));
    rig.clock.advance(10000);
    updates = rig.updates();
    QCOMPARE(updates.size(), std::size_t(3));
    QVERIFY(updates[2].arguments.at("id") == Json(12));
    QCOMPARE(AutosaveRig::body(updates[2]).title, QStringLiteral("B1"));
}

void TestSaveThrottle::waitingSaveSurvivesEndOfView()
{
    AutosaveRig rig;
    rig.current.select(11, "A", "");
    rig.current.edit("A1", treeWithTitle("A1"));
    rig.clock.advance(500);
    rig.current.edit("A2", treeWithTitle("A2"));
    QCOMPARE(rig.updates().size(), std::size_t(1));
    // Destroying the autosave sends the waiting A2 during destruction, at 500, and leaves no timer
    // behind.
    rig.autosave.reset(); // the view ends
    const auto updates = rig.updates();
    QCOMPARE(updates.size(), std::size_t(2));
    QCOMPARE(AutosaveRig::body(updates[1]).title, QStringLiteral("A2"));
    QCOMPARE(updates[1].atMs, qint64(500));
    QCOMPARE(rig.clock.activeTimerCount(), 0);
}

void TestSaveThrottle::waitingSaveSentWhenNoteBecomesNone()
{
    AutosaveRig rig;
    rig.current.select(11, "A", "");
    rig.current.edit("A1", treeWithTitle("A1"));
    rig.current.edit("A2", treeWithTitle("A2"));
    // Clearing sends the waiting A2 at once, yet the store keeps A2 rather than being emptied.
    rig.current.clear(); // deleted, for instance
    const auto updates = rig.updates();
    QCOMPARE(updates.size(), std::size_t(2));
    QCOMPARE(AutosaveRig::body(updates[1]).title, QStringLiteral("A2"));
    QVERIFY(rig.store->get(settings::note) == treeWithTitle("A2")); // keeps its last value
}

void TestSaveThrottle::throttleBeginsAnewAfterNone()
{
    AutosaveRig rig;
    rig.current.select(11, "A", "");
    rig.current.edit("A1", treeWithTitle("A1"));
    rig.current.clear();
    rig.clock.advance(100);
    rig.current.select(11, "A", treeWithTitle("A1"));
    // Although A1 was saved only 100 ms before, the reselect starts a new throttle, so A2 is sent
    // at 100 without waiting.
    rig.current.edit("A2", treeWithTitle("A2")); // a fresh throttle: leading save at once
    QCOMPARE(rig.updates().size(), std::size_t(2));
    QCOMPARE(rig.updates()[1].atMs, qint64(100));
}

// Runs with a QCoreApplication, as nothing here needs widgets.
QTEST_GUILESS_MAIN(TestSaveThrottle)
#include "TestSaveThrottle.moc"
