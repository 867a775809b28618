// The phone and code fields of the SMS panel: which numbers are marked invalid, what the fields keep
// of typed text, and when the two buttons are usable.
#include "TestLoginSupport.h"
#include "account/PhoneValidation.h"
#include "account/widgets/SmsLoginPanel.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

// Checks PhoneValidation's three predicates on a table of numbers, then drives an SmsLoginPanel
// with typed and inserted text to see what its phone and code fields keep, when the number is
// marked and when the buttons are enabled. Every panel sits on a LoginController built from a
// LoginRecorder context, an ApiClient whose two server addresses point at a local port, and a
// VirtualClock. The recorder collects any toasts. These tests look only at fields, marks and
// buttons, never at a server reply. Panels that take key input are shown first, and focus starts
// on the phone field.
class TestPhone : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void pattern_data();
    void pattern();
    void fieldsKeepDigitsOnly_data();
    void fieldsKeepDigitsOnly();
    void panelMarksAndButtons_data();
    void panelMarksAndButtons();
    void changingOneDigitClearsTheMark();
};

// "marked" means the number is flagged invalid, and "canSend" means a code may be requested. An
// 11-digit number starting with 1 is judged by its first three digits, and the rows pair accepted
// prefixes with marked neighbours such as 144/145 and 178/179. Any other length is never marked
// but cannot send, so a half-typed number is not flagged.
void TestPhone::pattern_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("canSend");

    QTest::newRow("138 accepted") << "13812345678" << false << true;
    QTest::newRow("130 accepted") << "13012345678" << false << true;
    QTest::newRow("145 accepted") << "14512345678" << false << true;
    QTest::newRow("144 invalid") << "14412345678" << true << false;
    QTest::newRow("154 invalid") << "15412345678" << true << false;
    QTest::newRow("153 accepted") << "15312345678" << false << true;
    QTest::newRow("162 accepted") << "16212345678" << false << true;
    QTest::newRow("163 invalid") << "16312345678" << true << false;
    QTest::newRow("178 accepted") << "17812345678" << false << true;
    QTest::newRow("179 invalid") << "17912345678" << true << false;
    QTest::newRow("189 accepted") << "18912345678" << false << true;
    QTest::newRow("194 invalid") << "19412345678" << true << false;
    QTest::newRow("195 accepted") << "19512345678" << false << true;
    QTest::newRow("not starting with 1") << "23812345678" << true << false;
    QTest::newRow("120 invalid") << "12012345678" << true << false;
    QTest::newRow("10 digits never marked") << "1381234567" << false << false;
    // Ten digits with a prefix that is marked at full length still stay unmarked, because marking
    // waits for eleven digits.
    QTest::newRow("10 digits of a bad prefix never marked") << "1541234567" << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("12 digits") << "138123456789" << false << false;
}

void TestPhone::pattern()
{
    QFETCH(QString, phone);
    QFETCH(bool, marked);
    QFETCH(bool, canSend);
    QCOMPARE(PhoneValidation::isMarkedInvalid(phone), marked);
    QCOMPARE(PhoneValidation::canRequestCode(phone), canSend);
    // Login needs the same number rule as sending plus a 4-digit code. A 3-digit code never allows
    // it for any number.
    QCOMPARE(PhoneValidation::canLogin(phone, QStringLiteral("1234")), canSend);
    QVERIFY(!PhoneValidation::canLogin(phone, QStringLiteral("123")));
}

// The phone field keeps at most 11 ASCII digits and the code field at most 4. For example,
// "1381234567899" keeps "13812345678" and "1381". Fullwidth digits count as digits in Unicode but
// are still dropped, leaving both fields empty.
void TestPhone::fieldsKeepDigitsOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("phoneKept");
    QTest::addColumn<QString>("codeKept");

    QTest::newRow("digits") << "138"
                            << "138"
                            << "138";
    QTest::newRow("letters and signs dropped") << "1a3-8 b"
                                               << "138"
                                               << "138";
    QTest::newRow("too long cut") << "1381234567899"
                                  << "13812345678"
                                  << "1381";
    QTest::newRow("spaced paste") << "138 1234 5678"
                                  << "13812345678"
                                  << "1381";
    QTest::newRow("fullwidth digits dropped") << QString::fromUtf8("１３８") << ""
                                              << "";
}

void TestPhone::fieldsKeepDigitsOnly()
{
    QFETCH(QString, typed);
    QFETCH(QString, phoneKept);
    QFETCH(QString, codeKept);

    TempSettings settings;
    auto store = settings.makeStore();
    VirtualClock clock;
    ApiClient api(
        ApiServers { QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9") }, nullptr);
    LoginRecorder recorder;
    LoginController login(recorder.context(*store, api, clock));
    SmsLoginPanel panel(login);
    // Typed key by key (keyClicks takes Latin-1 only), and pasted as a whole.
    const bool latin1 = typed.toLatin1() == typed.toUtf8();
    if (latin1) {
        QTest::keyClicks(panel.phoneEdit(), typed);
        QTest::keyClicks(panel.codeEdit(), typed);
    } else {
        panel.phoneEdit()->insert(typed);
        panel.codeEdit()->insert(typed);
    }
    QCOMPARE(panel.phoneEdit()->text(), phoneKept);
    QCOMPARE(panel.codeEdit()->text(), codeKept);
    // Pasted text goes through the same rule.
    panel.phoneEdit()->clear();
    panel.phoneEdit()->insert(typed);
    QCOMPARE(panel.phoneEdit()->text(), phoneKept);
}

// A marked number disables both buttons even with a full code. A 10-digit number is unmarked yet
// also disables both.
void TestPhone::panelMarksAndButtons_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("sendEnabled");
    QTest::addColumn<bool>("loginEnabled");

    QTest::newRow("138 with code") << "13812345678"
                                   << "1234" << false << true << true;
    QTest::newRow("138 short code") << "13812345678"
                                    << "123" << false << true << false;
    QTest::newRow("154 marked") << "15412345678"
                                << "1234" << true << false << false;
    QTest::newRow("194 marked") << "19412345678"
                                << "1234" << true << false << false;
    QTest::newRow("10 digits") << "1381234567"
                               << "1234" << false << false << false;
}

void TestPhone::panelMarksAndButtons()
{
    QFETCH(QString, phone);
    QFETCH(QString, code);
    QFETCH(bool, marked);
    QFETCH(bool, sendEnabled);
    QFETCH(bool, loginEnabled);

    TempSettings settings;
    auto store = settings.makeStore();
    VirtualClock clock;
    ApiClient api(
        ApiServers { QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9") }, nullptr);
    LoginRecorder recorder;
    LoginController login(recorder.context(*store, api, clock));
    SmsLoginPanel panel(login);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Showing the panel puts focus on the phone field.
    QCOMPARE(QApplication::focusWidget(), panel.phoneEdit());
    // With both fields empty, neither button may be pressed.
    QVERIFY(!panel.sendButton()->isEnabled());
    QVERIFY(!panel.loginButton()->isEnabled());

    QTest::keyClicks(panel.phoneEdit(), phone);
    QTest::keyClicks(panel.codeEdit(), code);
    QCOMPARE(panel.isPhoneMarkedInvalid(), marked);
    QCOMPARE(panel.sendButton()->isEnabled(), sendEnabled);
    QCOMPARE(panel.loginButton()->isEnabled(), loginEnabled);
    // Nothing has been sent, so no countdown is on screen.
    QVERIFY(!panel.countdownLabel()->isVisible());
    QCOMPARE(panel.sendButton()->text(), QStringLiteral("发送验证码"));
    QCOMPARE(panel.loginButton()->text(), QStringLiteral("登录"));
    QCOMPARE(panel.switchButton()->text(), QStringLiteral("微信登录"));

    // Enter does nothing unless its button could be pressed: no toast, no request outcome.
    QTest::keyClick(panel.codeEdit(), Qt::Key_Return);
    QTest::keyClick(panel.phoneEdit(), Qt::Key_Return);
    // Only rows with sending disabled are checked. A 50 ms wait lets any queued handling run
    // before toasts are read.
    if (!sendEnabled) {
        QTest::qWait(50);
        QVERIFY(recorder.toasts.isEmpty());
    }
}

// Starts from 15412345678, which is marked, and edits one digit in place.
void TestPhone::changingOneDigitClearsTheMark()
{
    TempSettings settings;
    auto store = settings.makeStore();
    VirtualClock clock;
    ApiClient api(
        ApiServers { QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9") }, nullptr);
    LoginRecorder recorder;
    LoginController login(recorder.context(*store, api, clock));
    SmsLoginPanel panel(login);
    panel.show();
    QTest::keyClicks(panel.phoneEdit(), QStringLiteral("15412345678"));
    QVERIFY(panel.isPhoneMarkedInvalid());
    QVERIFY(!panel.sendButton()->isEnabled());

    // Select the third digit and type over it: the length stays 11 throughout.
    panel.phoneEdit()->setSelection(2, 1);
    QTest::keyClicks(panel.phoneEdit(), QStringLiteral("5"));
    QCOMPARE(panel.phoneEdit()->text(), QStringLiteral("15512345678"));
    QVERIFY(!panel.isPhoneMarkedInvalid());
    QVERIFY(panel.sendButton()->isEnabled());

    // And back: one digit makes it invalid again; removing a digit clears the mark.
    panel.phoneEdit()->setSelection(2, 1);
    QTest::keyClicks(panel.phoneEdit(), QStringLiteral("4"));
    QVERIFY(panel.isPhoneMarkedInvalid());
    // Right after typing, the cursor follows the new '4', so Backspace removes it: "1512345678"
    // has 10 digits, which is unmarked but cannot send.
    QTest::keyClick(panel.phoneEdit(), Qt::Key_Backspace);
    QVERIFY(!panel.isPhoneMarkedInvalid());
    QVERIFY(!panel.sendButton()->isEnabled());
}

QTEST_MAIN(TestPhone)
#include "TestPhone.moc"
