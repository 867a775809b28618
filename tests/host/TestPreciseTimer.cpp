// The system clock's precise timer (the playback tick's): a repeating one fires on the grid
// start + k × interval and never before it, a single-shot one fires once, stop and restart work. Linux
// has a source of its own (timerfd), so the platform factory must not fall back there. Real time,
// because this is the one timer that is not virtual; nothing here depends on how late a firing is.
#include "host/Clock.h"
#include "host/platform/PreciseTimer.h"

#include <QElapsedTimer>
#include <QTest>
#include <vector>

using namespace kavro;

class TestPreciseTimer : public QObject {
    Q_OBJECT
private slots:
    void linuxHasItsOwnSource();
    void repeatingFiresOnTheGridNeverEarly_data();
    void repeatingFiresOnTheGridNeverEarly();
    void singleShotFiresOnce();
    void restartBeginsANewGrid();
};

void TestPreciseTimer::linuxHasItsOwnSource()
{
#if defined(Q_OS_LINUX)
    QVERIFY(createPreciseTimer() != nullptr);
#else
    QSKIP("only Linux has a precise source");
#endif
}

void TestPreciseTimer::repeatingFiresOnTheGridNeverEarly_data()
{
    QTest::addColumn<int>("interval");
    QTest::newRow("1 ms") << 1;
    QTest::newRow("7 ms") << 7;
    QTest::newRow("40 ms") << 40;
}

void TestPreciseTimer::repeatingFiresOnTheGridNeverEarly()
{
    QFETCH(int, interval);
    auto timer = Clock::system().createPreciseTimer();
    timer->setRepeating(true);
    std::vector<qint64> firings;
    QElapsedTimer since;
    timer->setCallback([&] {
        firings.push_back(since.nsecsElapsed());
        if (firings.size() == 6) {
            timer->stop();
        }
    });
    since.start();
    timer->start(interval);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), qint64(interval));
    QTRY_COMPARE_WITH_TIMEOUT(int(firings.size()), 6, 10'000);
    QVERIFY(!timer->isActive());
    for (std::size_t k = 0; k < firings.size(); ++k) {
        const qint64 due = qint64(k + 1) * interval * 1'000'000;
        QVERIFY2(firings[k] >= due,
            qPrintable(QStringLiteral("firing %1 at %2 ns, due %3").arg(k).arg(firings[k]).arg(due)));
    }
}

void TestPreciseTimer::singleShotFiresOnce()
{
    auto timer = Clock::system().createPreciseTimer();
    int fired = 0;
    timer->setCallback([&] { ++fired; });
    QElapsedTimer since;
    since.start();
    timer->start(5);
    QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 10'000);
    QVERIFY(since.nsecsElapsed() >= 5'000'000);
    QVERIFY(!timer->isActive());
    // A second start works as the first.
    timer->start(0);
    QVERIFY(timer->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(fired, 2, 10'000);
    QVERIFY(!timer->isActive());
}

void TestPreciseTimer::restartBeginsANewGrid()
{
    auto timer = Clock::system().createPreciseTimer();
    timer->setRepeating(true);
    std::vector<qint64> firings;
    QElapsedTimer since;
    timer->setCallback([&] { firings.push_back(since.nsecsElapsed()); });
    timer->start(1000); // would first fire after a second
    since.start();
    timer->start(3); // restarted: the old schedule is gone
    QTRY_VERIFY_WITH_TIMEOUT(firings.size() >= 3, 900);
    timer->stop();
    QVERIFY(!timer->isActive());
    QVERIFY(firings.front() >= 3'000'000);
}

QTEST_GUILESS_MAIN(TestPreciseTimer)
#include "TestPreciseTimer.moc"
