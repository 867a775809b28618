// The SMS resend wait in virtual time: the stored moment, the seconds shown, the send button's return,
// Enter during the wait, and a failed send. The server is a scripted peer on loopback.
#include "ScriptedPeer.h"
#include "TestLoginSupport.h"
#include "account/AccountSettings.h"
#include "account/SmsCountdown.h"
#include "account/widgets/SmsLoginPanel.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

class TestCountdown : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void secondsLeft_data();
    void secondsLeft();
    void sendStartsTheWaitAndSurvivesReopening();
    void enterInPhoneFieldSendsDuringTheWait();
    void failedSendStartsNoWait();
    void waitWrittenByAnotherWindowIsFollowed();
    void waitSurvivesARestart();
};

namespace {
// Members are built in declaration order. The peer exists before the client takes its URL, and the
// store exists before the login controller is built from it with the client and the virtual clock.
struct Rig {
    ScriptedPeer peer;
    TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    VirtualClock clock;
    ApiClient api { ApiServers { peer.baseUrl(), peer.baseUrl() }, nullptr };
    LoginRecorder recorder;
    LoginController login { recorder.context(*store, api, clock) };
};

// A hidden label yields an empty string, so text left over in a hidden label never counts as a
// running wait.
QString countdownText(const SmsLoginPanel& panel)
{
    return panel.countdownLabel()->isVisible() ? panel.countdownLabel()->text() : QString();
}
} // namespace

// The expected seconds fit rounding the remaining milliseconds up to whole seconds and taking one
// away, never below zero. For example, 1'001 ms rounds up to 2 and shows 1, 1'000 ms shows 0, and
// a moment in the past shows 0.
void TestCountdown::secondsLeft_data()
{
    QTest::addColumn<qint64>("left");
    QTest::addColumn<int>("seconds");
    QTest::newRow("fresh wait") << qint64(60'000) << 59;
    QTest::newRow("1 ms later") << qint64(59'999) << 59;
    QTest::newRow("40 s left") << qint64(40'000) << 39;
    QTest::newRow("just over 1 s") << qint64(1'001) << 1;
    QTest::newRow("1 s") << qint64(1'000) << 0;
    QTest::newRow("below 1 s") << qint64(999) << 0;
    QTest::newRow("past") << qint64(-5'000) << 0;
}

void TestCountdown::secondsLeft()
{
    QFETCH(qint64, left);
    QFETCH(int, seconds);
    // Only the difference between the two arguments matters, so a fixed "now" keeps the rows
    // exact.
    const qint64 now = 1'700'000'000'000LL;
    QCOMPARE(SmsCountdown::secondsLeftAt(now + left, now), seconds);
}

void TestCountdown::sendStartsTheWaitAndSurvivesReopening()
{
    Rig rig;
    rig.peer.setReply(200, R"({"code":0,"msg":"验证码已发送"})");
    auto panel = std::make_unique<SmsLoginPanel>(rig.login);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    QTest::keyClicks(panel->phoneEdit(), QStringLiteral("13812345678"));
    QTest::keyClicks(panel->codeEdit(), QStringLiteral("99"));
    QTest::mouseClick(panel->sendButton(), Qt::LeftButton);
    QTRY_COMPARE(rig.recorder.toasts.size(), 1);
    QCOMPARE(rig.recorder.toasts[0], qMakePair(QStringLiteral("验证码发送成功"), true));
    QCOMPARE(rig.peer.requests().size(), 1);
    QCOMPARE(rig.peer.requests()[0].path, QByteArray("/api/razedo/v1/get_sms_code"));
    QVERIFY(parseJson(rig.peer.requests()[0].body.toStdString()) == Json({ { "phone", "13812345678" } }));

    // Stored moment, the text right after the send, the code field emptied and focused.
    QCOMPARE(rig.store->get(settings::codeCountdown).get<qint64>(), rig.clock.epochMs() + 60'000);
    // A fresh 60'000 ms wait shows 59, as in the first data row.
    QCOMPARE(countdownText(*panel), QStringLiteral("59 秒后重新获取"));
    QVERIFY(!panel->sendButton()->isVisible());
    QVERIFY(panel->codeEdit()->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), panel->codeEdit());

    rig.clock.advance(1'000);
    QCOMPARE(countdownText(*panel), QStringLiteral("58 秒后重新获取"));

    // Leave the panel; open it again 20 s after the send.
    panel.reset();
    rig.clock.advance(19'000);
    panel = std::make_unique<SmsLoginPanel>(rig.login);
    panel->show();
    const int shown = panel->countdown().secondsLeft();
    QVERIFY2(shown == 39 || shown == 40, qPrintable(QString::number(shown)));
    QCOMPARE(countdownText(*panel), QStringLiteral("%1 秒后重新获取").arg(shown));
    QVERIFY(!panel->sendButton()->isVisible());

    // Counts down to 1; the send button returns once no whole second is left ahead.
    const qint64 moment = rig.store->get(settings::codeCountdown).get<qint64>();
    // Twenty seconds have passed, so the moment is 40'000 ms ahead; advancing 38'999 ms leaves
    // 1'001 ms, which shows 1.
    rig.clock.advance(38'999);
    QCOMPARE(moment - rig.clock.epochMs(), qint64(1'001));
    QCOMPARE(countdownText(*panel), QStringLiteral("1 秒后重新获取"));
    QVERIFY(!panel->sendButton()->isVisible());
    // One more millisecond leaves 1'000 ms, which shows 0. The button returns, the label hides and
    // no virtual timer is left running.
    rig.clock.advance(1);
    QVERIFY(moment - rig.clock.epochMs() <= 1'000);
    QVERIFY(panel->sendButton()->isVisible());
    QVERIFY(!panel->countdownLabel()->isVisible());
    QCOMPARE(rig.clock.activeTimerCount(), 0);
}

void TestCountdown::enterInPhoneFieldSendsDuringTheWait()
{
    Rig rig;
    rig.peer.setReply(200, R"({"code":0})");
    // A stored moment 30'000 ms ahead shows 29 as soon as the panel opens.
    rig.store->set(settings::codeCountdown, rig.clock.epochMs() + 30'000);
    SmsLoginPanel panel(rig.login);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(countdownText(panel), QStringLiteral("29 秒后重新获取"));
    QTest::keyClicks(panel.phoneEdit(), QStringLiteral("13812345678"));
    // Return in the phone field still sends while the send button is hidden, and a successful send
    // replaces the old wait with a full 60 seconds from now.
    QTest::keyClick(panel.phoneEdit(), Qt::Key_Return);
    QTRY_COMPARE(rig.peer.requests().size(), 1);
    QTRY_COMPARE(rig.recorder.toasts.size(), 1);
    // A new full wait from now.
    QCOMPARE(rig.store->get(settings::codeCountdown).get<qint64>(), rig.clock.epochMs() + 60'000);
    QCOMPARE(countdownText(panel), QStringLiteral("59 秒后重新获取"));
}

void TestCountdown::failedSendStartsNoWait()
{
    Rig rig;
    // The HTTP status is 200 but the reply's code is not 0. The send is expected to count as
    // failed, so the stored moment stays 0, the button stays visible and the typed code is kept.
    rig.peer.setReply(200, R"({"code":42900,"msg":"发送过于频繁"})");
    SmsLoginPanel panel(rig.login);
    panel.show();
    QTest::keyClicks(panel.phoneEdit(), QStringLiteral("13812345678"));
    QTest::keyClicks(panel.codeEdit(), QStringLiteral("12"));
    QTest::mouseClick(panel.sendButton(), Qt::LeftButton);
    QTRY_COMPARE(rig.recorder.toasts.size(), 1);
    QCOMPARE(rig.recorder.toasts[0], qMakePair(QStringLiteral("验证码发送失败，请稍候再试"), false));
    QCOMPARE(rig.store->get(settings::codeCountdown).get<qint64>(), qint64(0));
    QVERIFY(panel.sendButton()->isVisible());
    QCOMPARE(panel.codeEdit()->text(), QStringLiteral("12"));
}

void TestCountdown::waitWrittenByAnotherWindowIsFollowed()
{
    Rig rig;
    SmsLoginPanel panel(rig.login);
    panel.show();
    QVERIFY(panel.sendButton()->isVisible());
    auto other = rig.settings.makeStore();
    // A second store over the same settings writes the moment, and the panel is expected to follow
    // it. The comparison is retried while events run, and 10'500 ms left shows 10.
    other->set(settings::codeCountdown, rig.clock.epochMs() + 10'500);
    QTRY_COMPARE(countdownText(panel), QStringLiteral("10 秒后重新获取"));
    // After 10'000 ms only 500 ms are left, which shows 0, so the button is back.
    rig.clock.advance(10'000);
    QVERIFY(panel.sendButton()->isVisible());
}

void TestCountdown::waitSurvivesARestart()
{
    VirtualClock clock;
    TempSettings settings;
    {
        auto store = settings.makeStore();
        store->set(settings::codeCountdown, clock.epochMs() + 60'000);
    }
    settings.reopen();
    // 60'000 minus 25'000 leaves 35'000 ms, which shows 34, and the countdown reports itself
    // running.
    clock.advance(25'000);
    auto store = settings.makeStore();
    SmsCountdown countdown(*store, clock);
    QCOMPARE(countdown.secondsLeft(), 34);
    QVERIFY(countdown.isRunning());
}

QTEST_MAIN(TestCountdown)
#include "TestCountdown.moc"
