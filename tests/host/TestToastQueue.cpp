/*
 * Tests ToastQueue against a VirtualClock, so toasts are removed only when the test calls advance
 * and never by real waiting. A data-driven test replays "show" and "advance" steps and compares
 * the visible texts after each step. Its rows expect each toast to vanish exactly 2000 ms after it
 * was shown, at most three to be visible with the oldest dropped first, and a dropped toast's
 * timer to leave later toasts alone. A second test checks that each toast keeps its style, that
 * changed fires once per show and once per timed removal, and that no timer is left running
 * afterwards.
 */
#include "host/ToastQueue.h"
#include "support/VirtualClock.h"

#include <QSignalSpy>
#include <QtTest>

using kavro::ToastQueue;
using kavro::ToastStyle;

namespace {

// Returns the texts in the order shown() lists them, so each comparison checks the order as well
// as the content.
QStringList texts(const ToastQueue& queue)
{
    QStringList out;
    for (const auto& toast : queue.shown()) {
        out.append(toast.text);
    }
    return out;
}

} // namespace

class TestToastQueue : public QObject {
    Q_OBJECT
private slots:
    // Each step: "show:<text>" or "advance:<ms>", then the texts shown after it.
    void queueInVirtualTime_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<QStringList>>("expected");
        // Checks the boundary: 1999 ms is still one millisecond short, and the next single
        // millisecond hides the toast.
        QTest::newRow("hides after exactly 2000 ms") << QStringList { "show:a", "advance:1999", "advance:1" }
                                                     << QList<QStringList> { { "a" }, { "a" }, {} };
        // a is shown at 0 and b, c, d at 100; the fourth toast drops a, the oldest, and no timer
        // is involved.
        QTest::newRow("fourth pushes the first out")
            << QStringList { "show:a", "advance:100", "show:b", "show:c", "show:d" }
            << QList<QStringList> { { "a" }, { "a" }, { "a", "b" }, { "a", "b", "c" }, { "b", "c", "d" } };
        // a expires at 2000, and b, shown at 500, stays visible through 2499 and is gone at 2500.
        QTest::newRow("each toast keeps its own 2000 ms")
            << QStringList { "show:a", "advance:500", "show:b", "advance:1500", "advance:499", "advance:1" }
            << QList<QStringList> { { "a" }, { "a" }, { "a", "b" }, { "b" }, { "b" }, {} };
        // a, b and c are shown at 0, and d pushes a out at 1000. At 2000, b, c and a's own timer
        // all fire, but d must survive until 3000.
        QTest::newRow("pushed-out toast's timer does not remove another")
            << QStringList { "show:a", "show:b", "show:c", "advance:1000", "show:d", "advance:1000",
                   "advance:1000" }
            << QList<QStringList> { { "a" }, { "a", "b" }, { "a", "b", "c" }, { "a", "b", "c" },
                   { "b", "c", "d" }, { "d" }, {} };
        // Equal texts are not merged, so both entries remain.
        QTest::newRow("same text twice is two toasts")
            << QStringList { "show:x", "show:x" } << QList<QStringList> { { "x" }, { "x", "x" } };
    }

    void queueInVirtualTime()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<QStringList>, expected);
        kavro::test::VirtualClock clock;
        ToastQueue queue(clock);
        // Step i is checked against expected[i]; any step whose prefix is not "show" is treated as
        // an advance by the number after the colon.
        for (int i = 0; i < steps.size(); ++i) {
            const QStringList step = steps[i].split(':');
            if (step[0] == "show") {
                queue.show(step[1], ToastStyle::Success);
            } else {
                clock.advance(step[1].toLongLong());
            }
            QCOMPARE(texts(queue), expected[i]);
        }
    }

    void stylesAndChangeSignals()
    {
        kavro::test::VirtualClock clock;
        ToastQueue queue(clock);
        // The spy is attached before the first show, so both show signals are counted.
        QSignalSpy spy(&queue, &ToastQueue::changed);
        queue.show(QStringLiteral("保存成功"), ToastStyle::Success);
        queue.show(QStringLiteral("保存失败"), ToastStyle::Error);
        QCOMPARE(queue.shown().at(0).style, ToastStyle::Success);
        QCOMPARE(queue.shown().at(1).style, ToastStyle::Error);
        QCOMPARE(spy.count(), 2);
        // Both toasts were shown at virtual time 0, so a single 2000 ms advance expires both and
        // adds one signal for each removal.
        clock.advance(2000);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(clock.activeTimerCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestToastQueue)
#include "TestToastQueue.moc"
