#include "prompter/PlaybackEngine.h"
#include "support/VirtualClock.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <set>

using namespace kavro;
using Motion = ScrollSurface::Motion;

namespace {

// A scroll area reduced to its numbers; records every move it is asked for.
class FakeSurface final : public ScrollSurface {
public:
    struct Move {
        char kind; // 't' scrollTo, 'b' scrollBy
        int value;
        Motion motion;
        bool operator==(const Move&) const = default;
    };
    int offset = 0;
    int maximum = 0;
    std::vector<Move> moves;

    int scrollOffset() const override { return offset; }
    int scrollMaximum() const override { return maximum; }
    void scrollTo(int to, Motion motion) override
    {
        moves.push_back({ 't', to, motion });
        offset = std::clamp(to, 0, maximum);
    }
    void scrollBy(int delta, Motion motion) override
    {
        moves.push_back({ 'b', delta, motion });
        offset = std::clamp(offset + delta, 0, maximum);
    }
    int smoothMoves() const
    {
        return int(std::count_if(
            moves.begin(), moves.end(), [](const Move& m) { return m.motion == Motion::Smooth; }));
    }
};

} // namespace

class TestPlaybackEngine : public QObject {
    Q_OBJECT
private slots:
    void periodForEverySpeed_data();
    void periodForEverySpeed();
    void defaultSpeedScrollsOnePixelEvery40ms();
    void stopsAtTheEnd();
    void shortTextStopsAtFirstTick();
    void speedChangeDuringPlaybackAppliesAtOnce();
    void playAtEndJumpsToTop();
    void togglePlayAtEndDoesNotJump();
    void nudgesAndReset();
    void pausingKeepsPosition();
    void paceHoldsUnderStalls_data();
    void paceHoldsUnderStalls();
    void nudgesDuringCatchUpAreNotCounted();
};

void TestPlaybackEngine::periodForEverySpeed_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("period");
    // The speeds at which double arithmetic lands one millisecond below 100 - 100 × speed.
    const std::set<int> oneLess { 46, 53, 56, 66, 68, 74, 78, 79, 81, 84, 88, 89, 92, 93, 98, 99 };
    int lower = 0;
    for (int hundredths = 1; hundredths <= 100; ++hundredths) {
        // The slider's value and a stored "0.46" are the same double: the one nearest to k/100.
        const double speed = QByteArray::number(hundredths / 100.0, 'f', 2).toDouble();
        const qint64 naive = 100 - hundredths;
        const qint64 expected = oneLess.count(hundredths) ? naive - 1 : naive;
        // The rule as written, in double, truncated toward zero, must agree with the listed exceptions.
        const auto byRule = static_cast<qint64>(std::trunc(10.0 * (10.0 - 10.0 * speed)));
        if (byRule != expected) {
            qFatal("rule and exception list disagree at %d", hundredths);
        }
        lower += expected < naive ? 1 : 0;
        QTest::addRow("%.2f", speed) << speed << expected;
    }
    QCOMPARE(lower, 16);
}

void TestPlaybackEngine::periodForEverySpeed()
{
    QFETCH(double, speed);
    QFETCH(qint64, period);
    QCOMPARE(PlaybackEngine::periodForSpeed(speed), period);

    // And in virtual time: the first pixel moves exactly one timer interval after play.
    test::VirtualClock clock;
    FakeSurface surface;
    surface.maximum = 1000;
    PlaybackEngine engine(clock, surface);
    engine.setSpeed(speed);
    engine.play();
    const qint64 interval = qMax<qint64>(period, PlaybackEngine::kShortestIntervalMs);
    QCOMPARE(engine.timerInterval(), interval);
    clock.advance(interval - 1);
    QCOMPARE(surface.offset, 0);
    clock.advance(1);
    QCOMPARE(surface.offset, 1);
    clock.advance(interval * 9);
    QCOMPARE(surface.offset, 10);
}

void TestPlaybackEngine::defaultSpeedScrollsOnePixelEvery40ms()
{
    test::VirtualClock clock;
    FakeSurface surface;
    surface.maximum = 10'000;
    PlaybackEngine engine(clock, surface);
    QCOMPARE(engine.speed(), 0.6);
    QVERIFY(!engine.isPlaying());
    QVERIFY(!engine.timerActive());
    engine.togglePlay();
    clock.advance(1000);
    QCOMPARE(surface.offset, 25); // 25 px per second
    for (const auto& move : surface.moves) {
        QCOMPARE(move, (FakeSurface::Move { 'b', 1, Motion::Instant }));
    }
}

void TestPlaybackEngine::stopsAtTheEnd()
{
    test::VirtualClock clock;
    FakeSurface surface;
    surface.maximum = 50;
    PlaybackEngine engine(clock, surface);
    QSignalSpy playing(&engine, &PlaybackEngine::playingChanged);
    engine.play();
    clock.advance(50 * 40);
    QCOMPARE(surface.offset, 50);
    QVERIFY(engine.isPlaying()); // the tick that reaches the end does not stop yet
    clock.advance(39);
    QVERIFY(engine.isPlaying());
    clock.advance(1);
    QVERIFY(!engine.isPlaying());
    QVERIFY(!engine.timerActive());
    QCOMPARE(clock.activeTimerCount(), 0);
    QCOMPARE(surface.offset, 50);
    QCOMPARE(playing.size(), 2);
    QCOMPARE(playing.at(1).at(0).toBool(), false);
    clock.advance(10'000);
    QCOMPARE(surface.offset, 50);
}

void TestPlaybackEngine::shortTextStopsAtFirstTick()
{
    test::VirtualClock clock;
    FakeSurface surface; // content shorter than the window: nothing to scroll
    PlaybackEngine engine(clock, surface);
    engine.togglePlay();
    clock.advance(39);
    QVERIFY(engine.isPlaying());
    clock.advance(1);
    QVERIFY(!engine.isPlaying());
    QCOMPARE(surface.offset, 0);
    QVERIFY(surface.moves.empty());
}

void TestPlaybackEngine::speedChangeDuringPlaybackAppliesAtOnce()
{
    test::VirtualClock clock;
    FakeSurface surface;
    surface.maximum = 1000;
    PlaybackEngine engine(clock, surface);
    engine.play();
    clock.advance(30);
    engine.setSpeed(0.01); // 99 ms, counted from now rather than from the last tick
    QCOMPARE(engine.timerInterval(), 99);
    clock.advance(98);
    QCOMPARE(surface.offset, 0);
    clock.advance(1);
    QCOMPARE(surface.offset, 1);
    engine.setSpeed(1.0); // computed period 0: the shortest interval
    QCOMPARE(engine.timerInterval(), PlaybackEngine::kShortestIntervalMs);
    clock.advance(100);
    QCOMPARE(surface.offset, 101);
    // A speed change while paused does not start anything.
    engine.pause();
    engine.setSpeed(0.5);
    QVERIFY(!engine.timerActive());
    clock.advance(1000);
    QCOMPARE(surface.offset, 101);
}

void TestPlaybackEngine::playAtEndJumpsToTop()
{
    test::VirtualClock clock;
    FakeSurface surface;
    surface.maximum = 30;
    surface.offset = 30;
    PlaybackEngine engine(clock, surface);
    engine.play();
    QCOMPARE(surface.moves.front(), (FakeSurface::Move { 't', 0, Motion::Instant }));
    QCOMPARE(surface.offset, 0);
    QVERIFY(engine.isPlaying());
    clock.advance(400);
    QCOMPARE(surface.offset, 10);
    // Not at the end: play does not jump.
    surface.moves.clear();
    engine.pause();
    engine.play();
    QVERIFY(surface.moves.empty());
}

void TestPlaybackEngine::togglePlayAtEndDoesNotJump()
{
    test::VirtualClock clock;
    FakeSurface surface;
    surface.maximum = 30;
    surface.offset = 30;
    PlaybackEngine engine(clock, surface);
    engine.togglePlay();
    QVERIFY(engine.isPlaying());
    QCOMPARE(surface.offset, 30);
    clock.advance(40);
    QVERIFY(!engine.isPlaying());
    QVERIFY(surface.moves.empty());
}

void TestPlaybackEngine::nudgesAndReset()
{
    test::VirtualClock clock;
    FakeSurface surface;
    surface.maximum = 1000;
    PlaybackEngine engine(clock, surface);
    engine.forward();
    engine.forward();
    QCOMPARE(surface.offset, 200);
    QVERIFY(!engine.isPlaying());
    engine.backward();
    QCOMPARE(surface.offset, 100);
    QCOMPARE(surface.smoothMoves(), 3);
    QCOMPARE(surface.moves.back(), (FakeSurface::Move { 'b', -100, Motion::Smooth }));

    engine.play();
    clock.advance(400);
    QCOMPARE(surface.offset, 110);
    engine.forward(); // playing stays on
    QVERIFY(engine.isPlaying());
    QCOMPARE(surface.offset, 210);
    clock.advance(40);
    QCOMPARE(surface.offset, 211);

    engine.reset();
    QVERIFY(!engine.isPlaying());
    QVERIFY(!engine.timerActive());
    QCOMPARE(surface.moves.back(), (FakeSurface::Move { 't', 0, Motion::Smooth }));
    QCOMPARE(surface.offset, 0);
    clock.advance(1000);
    QCOMPARE(surface.offset, 0);
}

void TestPlaybackEngine::pausingKeepsPosition()
{
    test::VirtualClock clock;
    FakeSurface surface;
    surface.maximum = 1000;
    PlaybackEngine engine(clock, surface);
    engine.togglePlay();
    clock.advance(200);
    engine.togglePlay();
    QCOMPARE(surface.offset, 5);
    QVERIFY(!engine.timerActive());
    clock.advance(1000);
    QCOMPARE(surface.offset, 5);
    engine.togglePlay(); // resumes from there, not from the top
    clock.advance(40);
    QCOMPARE(surface.offset, 6);
}

// The event loop of a loaded machine: how long it is busy, and when, in each second of playback.
enum class Stalls { None, Every150ms, Once2s };

void TestPlaybackEngine::paceHoldsUnderStalls_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("stalls");
    QTest::addColumn<int>("maximum");
    const std::pair<const char*, Stalls> patterns[] { { "steady", Stalls::None },
        { "150 ms stall each second", Stalls::Every150ms }, { "one 2 s stall", Stalls::Once2s } };
    for (const double speed : { 0.01, 0.3, 0.6, 0.9, 1.0 }) {
        for (const auto& [name, stalls] : patterns) {
            QTest::addRow("%.2f %s", speed, name) << speed << int(stalls) << 1'000'000;
        }
    }
    // The end rule still stops where the text ends, whatever was made up on the way.
    QTest::addRow("0.60 one 2 s stall, short text") << 0.6 << int(Stalls::Once2s) << 300;
    QTest::addRow("1.00 150 ms stalls, short text") << 1.0 << int(Stalls::Every150ms) << 5'000;
}

void TestPlaybackEngine::paceHoldsUnderStalls()
{
    QFETCH(double, speed);
    QFETCH(int, stalls);
    QFETCH(int, maximum);
    constexpr int kSeconds = 20;
    test::VirtualClock clock;
    FakeSurface surface;
    surface.maximum = maximum;
    PlaybackEngine engine(clock, surface);
    engine.setSpeed(speed);
    engine.play();
    for (int second = 0; second < kSeconds; ++second) {
        if (Stalls(stalls) == Stalls::Every150ms) {
            clock.stall(150);
            clock.advance(850);
        } else if (Stalls(stalls) == Stalls::Once2s && second == 5) {
            clock.stall(2000);
            second += 1; // the stall took this second and the next
            clock.advance(0);
        } else {
            clock.advance(1000);
        }
    }
    QCOMPARE(clock.monotonicMs(), qint64(kSeconds) * 1000);
    // What the speed promises: 1 px per period (1 ms at the fastest speeds).
    const qint64 promised = qint64(kSeconds) * 1000 / PlaybackEngine::timerIntervalForSpeed(speed);
    if (promised >= maximum) {
        QCOMPARE(surface.offset, maximum);
        QVERIFY(!engine.isPlaying());
    } else {
        QVERIFY2(qAbs(surface.offset - promised) <= 1,
            qPrintable(QStringLiteral("offset %1, promised %2").arg(surface.offset).arg(promised)));
        QVERIFY(engine.isPlaying());
    }
    // Made up smoothly: no single move larger than a few pixels.
    for (const auto& move : surface.moves) {
        QCOMPARE(move.motion, Motion::Instant);
        QVERIFY2(move.value >= 1 && move.value <= PlaybackEngine::kMaxStepPx,
            qPrintable(QString::number(move.value)));
    }
}

void TestPlaybackEngine::nudgesDuringCatchUpAreNotCounted()
{
    // Forward and backward move the text on top of the pace; they neither speed it up nor slow it down.
    test::VirtualClock clock;
    FakeSurface surface;
    surface.maximum = 100'000;
    PlaybackEngine engine(clock, surface);
    engine.play();
    clock.advance(1000);
    engine.forward();
    clock.stall(400);
    engine.backward();
    engine.forward();
    clock.advance(600);
    QCOMPARE(surface.offset, 50 + PlaybackEngine::kNudgePx);
    engine.pause();
    clock.advance(5000);
    QCOMPARE(surface.offset, 50 + PlaybackEngine::kNudgePx);
    engine.togglePlay(); // a new start: nothing owed from the pause
    clock.advance(40);
    QCOMPARE(surface.offset, 51 + PlaybackEngine::kNudgePx);
}

QTEST_GUILESS_MAIN(TestPlaybackEngine)
#include "TestPlaybackEngine.moc"
