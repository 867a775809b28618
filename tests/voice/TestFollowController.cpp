#include "support/VirtualClock.h"
#include "voice/FollowController.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {
// Text laid out at 2 px per character; a 600 px view with its reading line at 35 %.
class FakeSurface final : public FollowSurface {
public:
    int offset = 0;
    int maximum = 20000;
    int largestStep = 0;
    int moves = 0;
    int contentYForTextOffset(int textOffset) const override { return textOffset * 2; }
    int readingLineY() const override { return 210; }
    int viewHeight() const override { return 600; }
    int scrollOffset() const override { return offset; }
    int scrollMaximum() const override { return maximum; }
    void scrollTo(int to) override
    {
        to = std::clamp(to, 0, maximum);
        largestStep = std::max(largestStep, std::abs(to - offset));
        offset = to;
        ++moves;
    }
};
} // namespace

class TestFollowController : public QObject {
    Q_OBJECT
private slots:
    void easesOntoTheReadingLine()
    {
        VirtualClock clock;
        FakeSurface surface;
        FollowController controller(clock, surface);
        controller.start();
        controller.setTarget(305, false); // line at 610 px: offset 400 puts it on the reading line
        clock.advance(16);
        const int first = surface.offset;
        QVERIFY(first > 0 && first < 100); // eased: a small share first, not the whole way
        clock.advance(2000);
        QCOMPARE(surface.offset, 400);
        // Arrived: nothing moves while the target stands.
        const int moves = surface.moves;
        clock.advance(1000);
        QCOMPARE(surface.moves, moves);
    }

    void neverMoreThanOneViewUnlessSkipped_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::addColumn<int>("settled");
        QTest::newRow("ordinary target far ahead: one view at a time") << false << 600;
        QTest::newRow("confirmed skip: straight there") << true << 4790;
    }
    void neverMoreThanOneViewUnlessSkipped()
    {
        QFETCH(bool, skip);
        QFETCH(int, settled);
        VirtualClock clock;
        FakeSurface surface;
        FollowController controller(clock, surface);
        controller.start();
        controller.setTarget(2500, skip); // 5000 - 210
        // An ordinary target stops one view from where the text was when it came.
        clock.advance(3000);
        QCOMPARE(surface.offset, settled);
        // Each frame is a small part of the way: no visible jump even for a skip.
        QVERIFY2(surface.largestStep <= (skip ? 400 : 60), qPrintable(QString::number(surface.largestStep)));
    }

    void backwardsAndClamped()
    {
        VirtualClock clock;
        FakeSurface surface;
        surface.offset = 300;
        FollowController controller(clock, surface);
        controller.start();
        controller.setTarget(10, false); // above the top: clamped to 0
        clock.advance(3000);
        QCOMPARE(surface.offset, 0);
    }

    void followsFromWhereTheUserScrolled()
    {
        VirtualClock clock;
        FakeSurface surface;
        FollowController controller(clock, surface);
        controller.start();
        controller.setTarget(305, false);
        clock.advance(3000);
        surface.offset = 900; // the wheel moved the text
        clock.advance(16);
        QVERIFY(surface.offset < 900 && surface.offset > 800);
        clock.advance(3000);
        QCOMPARE(surface.offset, 400);
    }

    void stopStopsTheFrames()
    {
        VirtualClock clock;
        FakeSurface surface;
        FollowController controller(clock, surface);
        controller.start();
        QVERIFY(controller.isActive());
        controller.setTarget(305, false);
        controller.stop();
        QVERIFY(!controller.isActive());
        QCOMPARE(clock.activeTimerCount(), 0);
        clock.advance(1000);
        QCOMPARE(surface.offset, 0);
    }
};

QTEST_GUILESS_MAIN(TestFollowController)
#include "TestFollowController.moc"
