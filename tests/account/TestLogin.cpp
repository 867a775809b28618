// The SMS login against kavro-server, the split of a login reply into the two records, and the
// screen leaving for "/" whenever a session is stored.
#include "ScriptedPeer.h"
#include "TestLoginSupport.h"
#include "account/AccountSettings.h"
#include "account/Session.h"
#include "account/UserInfo.h"
#include "account/widgets/LoginScreen.h"
#include "account/widgets/QrLoginPanel.h"
#include "account/widgets/SmsLoginPanel.h"
#include "host/Palette.h"
#include "host/ToastQueue.h"
#include "host/widgets/ToastHost.h"
#include "support/ImageChecks.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void splitsTheReply();
    void storedSessionKinds_data();
    void storedSessionKinds();
    void smsLoginWithTheServersCode();
    void wrongCodeKeepsItAndRefocuses();
    void panelsSwitch();
    void sessionFromAnotherWindowLeavesTheScreen();
    void toastShowsTheServersTextAsItIs();
    void readableOnATransparentDarkWindow_data();
    void readableOnATransparentDarkWindow();
    void screenshots();

private:
    LoginServer m_server;
};

// One server process serves every test here, so phone numbers differ between tests and each code
// lookup stays unambiguous.
void TestLogin::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_server.start());
}

// The session keeps only token, refresh_token and expire. The user record keeps every other field,
// unknown "extra" included.
void TestLogin::splitsTheReply()
{
    const Json reply
        = Json::parse(R"({"code":0,"msg":"登录成功","token":"t1","refresh_token":"r1","expire":123,
                                       "nickname":"小明","avatar_url":"","uuid":42,"extra":{"a":1}})");
    const Session session = Session::fromLoginReply(reply);
    QVERIFY(session.record() == Json::parse(R"({"token":"t1","refresh_token":"r1","expire":123})"));
    QCOMPARE(session.token(), QStringLiteral("t1"));
    const UserInfo user = UserInfo::fromLoginReply(reply);
    QVERIFY(user.record()
        == Json::parse(
            R"({"code":0,"msg":"登录成功","nickname":"小明","avatar_url":"","uuid":42,"extra":{"a":1}})"));
    // The numeric uuid 42 is read as the text "42", and a reply without "mobile" gives an empty
    // mobile.
    QCOMPARE(user.uuid(), QStringLiteral("42"));
    QCOMPARE(user.nickname(), QStringLiteral("小明"));
    QVERIFY(user.mobile().isEmpty());
}

// Only a stored JSON object counts as signed in, even one without a token, which then gives an
// empty token; null, text and numbers give no session.
void TestLogin::storedSessionKinds_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("token");
    QTest::newRow("null") << "null" << false << "";
    QTest::newRow("object") << R"({"token":"abc"})" << true << "abc";
    QTest::newRow("object without token") << "{}" << true << "";
    QTest::newRow("text") << R"("abc")" << false << "";
    QTest::newRow("number") << "1" << false << "";
}

void TestLogin::storedSessionKinds()
{
    QFETCH(QString, stored);
    QFETCH(bool, signedIn);
    QFETCH(QString, token);
    const auto session = Session::fromStored(Json::parse(stored.toStdString()));
    QCOMPARE(session.has_value(), signedIn);
    if (session) {
        QCOMPARE(session->token(), token);
    }
}

void TestLogin::smsLoginWithTheServersCode()
{
    LoginRig rig(m_server.baseUrl());
    LoginScreen screen(rig.context());
    screen.show();
    // The screen opens on the QR panel; its switch button brings up the SMS panel.
    QTest::mouseClick(screen.qrPanel()->switchButton(), Qt::LeftButton);
    QTRY_VERIFY(screen.smsPanel());
    SmsLoginPanel* panel = screen.smsPanel();
    QTest::keyClicks(panel->phoneEdit(), QStringLiteral("13900001111"));
    // Return in the phone field sends the code, with no click on the send button.
    QTest::keyClick(panel->phoneEdit(), Qt::Key_Return);
    QTRY_COMPARE(rig.recorder.toasts.size(), 1);
    QCOMPARE(rig.recorder.toasts[0], qMakePair(QStringLiteral("验证码发送成功"), true));
    const QString code = m_server.smsCode(QStringLiteral("13900001111"));
    QCOMPARE(code.size(), 4);
    // The login button stays disabled until a code has been typed.
    QVERIFY(!panel->loginButton()->isEnabled());
    QTest::keyClicks(panel->codeEdit(), code);
    QVERIFY(panel->loginButton()->isEnabled());
    QTest::keyClick(panel->codeEdit(), Qt::Key_Return);
    QTRY_COMPARE(rig.recorder.toasts.size(), 2);
    QCOMPARE(rig.recorder.toasts[1], qMakePair(QStringLiteral("登录成功"), true));
    // The token is stored as an object holding a string, and the user record takes its mobile from
    // the server's reply.
    QVERIFY(rig.store->get(settings::token)["token"].is_string());
    QCOMPARE(rig.store->get(settings::user)["mobile"].get<std::string>(), std::string("13900001111"));
    QTRY_COMPARE(rig.recorder.routes, QStringList { QStringLiteral("/") });
    // Another window learns of it through the store.
    auto other = rig.settings.makeStore();
    QVERIFY(other->get(settings::token) == rig.store->get(settings::token));
}

void TestLogin::wrongCodeKeepsItAndRefocuses()
{
    LoginRig rig(m_server.baseUrl());
    LoginController login(rig.context());
    SmsLoginPanel panel(login);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTest::keyClicks(panel.phoneEdit(), QStringLiteral("13700002222"));
    panel.sendCode();
    QTRY_COMPARE(rig.recorder.toasts.size(), 1);
    const QString code = m_server.smsCode(QStringLiteral("13700002222"));
    // Either constant differs from the real code, so the chosen value is always wrong.
    const QString wrong = code == QStringLiteral("0000") ? QStringLiteral("1111") : QStringLiteral("0000");
    QTest::keyClicks(panel.codeEdit(), wrong);
    // Focus is moved away first, so the check below shows the failure itself puts it back on the
    // code field.
    panel.phoneEdit()->setFocus();
    QTest::mouseClick(panel.loginButton(), Qt::LeftButton);
    QTRY_COMPARE(rig.recorder.toasts.size(), 2);
    QVERIFY2(rig.recorder.toasts[1].first.startsWith(QStringLiteral("登录失败 验证码错误")),
        qPrintable(rig.recorder.toasts[1].first));
    QCOMPARE(rig.recorder.toasts[1].second, false);
    // After the failure the wrong code stays in the field, no token is stored, and the login
    // button stays enabled for another try.
    QCOMPARE(panel.codeEdit()->text(), wrong);
    QCOMPARE(QApplication::focusWidget(), panel.codeEdit());
    QVERIFY(rig.store->get(settings::token).is_null());
    QVERIFY(panel.loginButton()->isEnabled());
}

void TestLogin::panelsSwitch()
{
    LoginRig rig(m_server.baseUrl());
    LoginScreen screen(rig.context());
    screen.show();
    QVERIFY(screen.qrPanel());
    QTest::mouseClick(screen.qrPanel()->switchButton(), Qt::LeftButton);
    // Switching replaces one panel with the other: at any time one accessor returns a panel and
    // the other returns none.
    QTRY_VERIFY(screen.smsPanel() && !screen.qrPanel());
    QCOMPARE(screen.smsPanel()->switchButton()->text(), QStringLiteral("微信登录"));
    QTRY_COMPARE(QApplication::focusWidget(), screen.smsPanel()->phoneEdit());
    QTest::keyClicks(screen.smsPanel()->phoneEdit(), QStringLiteral("138"));
    QTest::mouseClick(screen.smsPanel()->switchButton(), Qt::LeftButton);
    QTRY_VERIFY(screen.qrPanel() && !screen.smsPanel());
    // The SMS panel comes back fresh.
    screen.showSmsPanel();
    QVERIFY(screen.smsPanel()->phoneEdit()->text().isEmpty());
}

void TestLogin::sessionFromAnotherWindowLeavesTheScreen()
{
    LoginRig rig(m_server.baseUrl());
    LoginScreen screen(rig.context());
    // With an empty store the screen is expected to stay put, so after a short wait no route has
    // been recorded.
    QTest::qWait(50);
    QVERIFY(rig.recorder.routes.isEmpty());
    auto other = rig.settings.makeStore();
    // A token written through another store reaches this screen, which leaves for "/" once; the
    // second wait confirms it does not leave again.
    other->set(settings::token, Json { { "token", "elsewhere" } });
    QTRY_COMPARE(rig.recorder.routes, QStringList { QStringLiteral("/") });
    QTest::qWait(50);
    QCOMPARE(rig.recorder.routes.size(), 1);

    // A screen opened while signed in leaves at once.
    LoginRecorder second;
    // This second screen starts with a token already in the store and uses its own recorder, so
    // its route is counted apart from the first screen's.
    LoginScreen again(second.context(*rig.store, rig.api, rig.clock));
    QTRY_COMPARE(second.routes, QStringList { QStringLiteral("/") });
}

// "登录失败 " is followed by the server's own message: it is shown as the characters it holds.
void TestLogin::toastShowsTheServersTextAsItIs()
{
    VirtualClock clock;
    ToastQueue queue(clock);
    QWidget window;
    window.resize(600, 400);
    auto* host = new ToastHost(queue, &window);
    queue.show(QStringLiteral("登录失败 <b>验证码错误</b>"), ToastStyle::Error);
    const auto labels = host->findChildren<QLabel*>();
    QCOMPARE(labels.size(), qsizetype(1));
    QCOMPARE(labels.front()->text(), QStringLiteral("登录失败 <b>验证码错误</b>"));
    // Plain text format makes the label show the markup characters themselves instead of rendering
    // them.
    QCOMPARE(labels.front()->textFormat(), Qt::PlainText);
}

void TestLogin::readableOnATransparentDarkWindow_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark palette") << true;
    QTest::newRow("light palette") << false;
}

// The prompter window is transparent and dark: a login screen shown in it must bring its own
// background, with text that stands out from it.
void TestLogin::readableOnATransparentDarkWindow()
{
    QFETCH(bool, dark);
    ScriptedPeer peer; // no code: only the heading matters here
    // Any reply will do here, because the checks below look only at the QR panel's heading.
    peer.setReply(200, R"({"code":50000,"msg":"x"})");
    LoginRig rig(peer.baseUrl());
    QWidget window;
    // A translucent window that does not fill its background lets only the screen's own painting
    // show in the grab.
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setAutoFillBackground(false);
    window.setPalette(paletteFor(dark ? ColorScheme::Dark : ColorScheme::Light));
    window.resize(800, 600);
    auto* screen = new LoginScreen(rig.context(), &window);
    screen->resize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel* heading = nullptr;
    for (QLabel* label : screen->qrPanel()->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("微信扫码登录")) {
            heading = label;
        }
    }
    QVERIFY(heading);
    // Only the heading's rectangle is grabbed, in a format with alpha, so qAlpha reads each
    // pixel's opacity.
    const QImage picture = window.grab(QRect(heading->mapTo(&window, QPoint(0, 0)), heading->size()))
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32);
    // The most frequent colour is the background; the text is what differs most from it.
    const auto [background, contrast] = backgroundAndContrast(picture);
    // The background must be fully opaque, and the text must differ from it by more than 128.
    QCOMPARE(qAlpha(background), 255);
    QVERIFY2(contrast > 128, qPrintable(QStringLiteral("text contrast %1").arg(contrast)));
}

// Saves both panels for a person to look at (build/screens/); asserts only what the pictures need.
void TestLogin::screenshots()
{
    LoginRig rig(m_server.baseUrl());
    LoginScreen screen(rig.context());
    screen.setAutoFillBackground(true);
    screen.resize(960, 640);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // The QR image must be loaded before the first picture is saved.
    QTRY_VERIFY(!screen.qrPanel()->codeImage().isNull());
    const QString folder
        = qEnvironmentVariable("KAVRO_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/screens");
    QDir().mkpath(folder);
    QVERIFY(screen.grab().save(folder + QStringLiteral("/login-qr.png")));
    screen.showSmsPanel();
    QTest::keyClicks(screen.smsPanel()->phoneEdit(), QStringLiteral("13600003333"));
    screen.smsPanel()->sendCode();
    QTRY_COMPARE(rig.recorder.toasts.size(), 1);
    QTest::keyClicks(screen.smsPanel()->codeEdit(), m_server.smsCode(QStringLiteral("13600003333")));
    // The short wait gives the panel time to repaint the typed code before the grab.
    QTest::qWait(100);
    QVERIFY(screen.grab().save(folder + QStringLiteral("/login-sms.png")));
}

QTEST_MAIN(TestLogin)
#include "TestLogin.moc"
