// The capture status of a run: every answer is kept per window label, and the notice that a window is
// not hidden from capture is due once per run and label, never for a hidden window.
#include "host/CaptureStatus.h"

#include <QSignalSpy>
#include <QTest>

using kavro::CaptureExclusion;

using Records = QList<QPair<QString, CaptureExclusion>>;

class TestCaptureStatus : public QObject {
    Q_OBJECT
private slots:
    void noticeOncePerRunAndLabel_data();
    void noticeOncePerRunAndLabel();
    void lastAnswerIsKept();
};

void TestCaptureStatus::noticeOncePerRunAndLabel_data()
{
    // Both columns are ordered lists of (label, outcome). Records are fed in order, and notices
    // must arrive in the same order.
    QTest::addColumn<Records>("records");
    QTest::addColumn<Records>("notices");

    const QString note = QStringLiteral("note");
    const QString main = QStringLiteral("main");
    const auto hidden = CaptureExclusion::Hidden;
    const auto notHidden = CaptureExclusion::NotHidden;
    const auto unavailable = CaptureExclusion::Unavailable;

    QTest::newRow("hidden: no notice") << Records { { note, hidden } } << Records {};
    QTest::newRow("refused: notice") << Records { { note, notHidden } } << Records { { note, notHidden } };
    QTest::newRow("no exclusion on this system: notice")
        << Records { { note, unavailable } } << Records { { note, unavailable } };
    QTest::newRow("window reopened, still not hidden: one notice") << Records { { note, unavailable },
        { note, unavailable }, { note, unavailable } } << Records { { note, unavailable } };
    // Hidden raises no notice, so the first notice comes with the later refusal.
    QTest::newRow("hidden first, refused later: notice then")
        << Records { { note, hidden }, { note, notHidden } } << Records { { note, notHidden } };
    // Once a notice has been given for "note", a hidden answer in between does not make the next
    // refusal due again.
    QTest::newRow("refused, then hidden, then refused again: one notice") << Records { { note, notHidden },
        { note, hidden }, { note, notHidden } } << Records { { note, notHidden } };
    // Notices are tracked per label: the second "main" adds nothing, while "note" still gets its
    // own.
    QTest::newRow("each label once") << Records { { main, unavailable }, { note, unavailable },
        { main, unavailable } } << Records { { main, unavailable }, { note, unavailable } };
}

void TestCaptureStatus::noticeOncePerRunAndLabel()
{
    QFETCH(Records, records);
    QFETCH(Records, notices);

    kavro::CaptureStatus status;
    Records heard;
    // Both objects live in the test thread, so the auto connection delivers at once and `heard` is
    // complete when the loop ends.
    connect(&status, &kavro::CaptureStatus::noticeDue, this,
        [&heard](const QString& label, CaptureExclusion outcome) {
            heard.append({ label, outcome });
        });
    QSignalSpy recorded(&status, &kavro::CaptureStatus::recorded);
    for (const auto& [label, outcome] : records) {
        status.record(label, outcome);
    }
    QCOMPARE(heard, notices);
    // recorded fires on every call, including hidden answers and repeats that raise no notice.
    QCOMPARE(recorded.size(), records.size());
}

void TestCaptureStatus::lastAnswerIsKept()
{
    kavro::CaptureStatus status;
    // A label that was never recorded has no outcome.
    QVERIFY(!status.outcome(QStringLiteral("note")).has_value());
    status.record(QStringLiteral("note"), CaptureExclusion::NotHidden);
    // The later answer replaces the earlier one.
    status.record(QStringLiteral("note"), CaptureExclusion::Hidden);
    QCOMPARE(
        status.outcome(QStringLiteral("note")), std::optional<CaptureExclusion>(CaptureExclusion::Hidden));
    QVERIFY(!status.outcome(QStringLiteral("main")).has_value());
}

QTEST_GUILESS_MAIN(TestCaptureStatus)
#include "TestCaptureStatus.moc"
