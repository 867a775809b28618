// The X11 backend against a real X server: another client's focused window, another client's grab,
// and keys typed through XTEST.
#include "host/ShortcutRegistrar.h"
#include "support/X11TestClients.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtTest>
#include <memory>

using namespace kavro;
using namespace kavro::test;

namespace {

constexpr unsigned keySymSpace = 0x20;
constexpr unsigned keySymR = 0x72;
// Modifier masks as the X server and the helper client use them. The helper's output lines and its
// grab requests are built from these.
constexpr unsigned x11Shift = 0x1, x11Lock = 0x2, x11Control = 0x4, x11NumLock = 0x10;

// Same pattern as a Waiter, with 3000 ms allowed for a real server. start is handed the callback
// to pass to the registrar.
Result<Unit> await(const std::function<void(Callback<Unit>)>& start)
{
    auto slot = std::make_shared<std::optional<Result<Unit>>>();
    start([slot](Result<Unit> r) { *slot = std::move(r); });
    if (!QTest::qWaitFor([&] { return slot->has_value(); }, 3000))
        return Result<Unit>::failure(QStringLiteral("timed out"));
    return **slot;
}

} // namespace

class TestShortcutX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pressReachesRegisteringView();
    void holdingGivesOnePress();
    void refusedWhenAnotherClientHoldsIt();
    void heldTwiceInOneProgramIsRefused();
    void layoutKeysAndModifiers_data();
    void layoutKeysAndModifiers();

private:
    Result<Unit> registerText(const QString& text);
    // A new backend and registrar are built for each test in init, and cleanup resets the
    // registrar before the backend it was built on.
    std::unique_ptr<HotKeyBackend> m_backend;
    std::unique_ptr<ShortcutRegistrar> m_registrar;
    std::unique_ptr<QWindow> m_view; // the registering window of this process
    // Texts delivered to the registering window's handler, in the order they arrived.
    QStringList m_received;
};

// Stops the whole run unless Qt uses xcb and both the helper client and xdotool are present.
void TestShortcutX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(QFile::exists(QStringLiteral(KAVRO_X11_CLIENT_HELPER)));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is needed");
}

// Each test gets a new backend, registrar and shown window, so no grab or received text carries
// over between tests.
void TestShortcutX11::init()
{
    m_backend = createHotKeyBackend();
    m_registrar = std::make_unique<ShortcutRegistrar>(*m_backend);
    m_view = std::make_unique<QWindow>();
    m_view->resize(100, 100);
    m_view->show();
    m_received.clear();
}

void TestShortcutX11::cleanup()
{
    // The registrar is reset first, while the backend it was built on still exists.
    m_registrar.reset(); // releases whatever a failed test left
    m_backend.reset();
    m_view.reset();
}

Result<Unit> TestShortcutX11::registerText(const QString& text)
{
    // Every registration in these tests goes to m_view, and its handler appends the text to
    // m_received.
    return await([&](Callback<Unit> done) {
        m_registrar->registerShortcut(
            text, m_view.get(), [this](const QString& t) { m_received << t; }, done);
    });
}

void TestShortcutX11::pressReachesRegisteringView()
{
    // The helper's window is checked to have focus, by typing "a" into it, before any grab is
    // made.
    X11FocusedWindow other(QStringLiteral(KAVRO_X11_CLIENT_HELPER));
    QVERIFY(other.waitReady());
    QVERIFY(typeKeys(QStringLiteral("a")));
    QVERIFY2(other.waitForPress('a'), "the other client's window does not have the focus");

    QVERIFY(registerText(QStringLiteral("ctrl + space")).ok());
    QVERIFY(typeKeys(QStringLiteral("ctrl+space")));
    QTRY_COMPARE(m_received, QStringList { QStringLiteral("ctrl + space") });
    // The grab intercepted the key, so the focused client saw no space press.
    QVERIFY(!other.hasPress(keySymSpace)); // the focused client never saw it

    // With NumLock or CapsLock on, the combination is still ours.
    QVERIFY(typeKeys(QStringLiteral("Num_Lock")));
    QVERIFY(typeKeys(QStringLiteral("ctrl+space")));
    QVERIFY(typeKeys(QStringLiteral("Num_Lock")));
    QTRY_COMPARE(m_received.size(), 2);
    QVERIFY(typeKeys(QStringLiteral("Caps_Lock")));
    QVERIFY(typeKeys(QStringLiteral("ctrl+space")));
    QVERIFY(typeKeys(QStringLiteral("Caps_Lock")));
    QTRY_COMPARE(m_received.size(), 3);
    QVERIFY(!other.hasPress(keySymSpace));

    // Other combinations of the same key are not taken.
    QVERIFY(typeKeys(QStringLiteral("shift+space")));
    QVERIFY(other.waitForPress(keySymSpace));
    QCOMPARE(m_received.size(), 3);

    // After the release the combination reaches the focused window again.
    const int before = other.presses().size();
    QVERIFY(
        await([&](Callback<Unit> done) { m_registrar->release(QStringLiteral("ctrl + space"), done); }).ok());
    QVERIFY(typeKeys(QStringLiteral("ctrl+space")));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto lines = other.presses();
            for (int i = before; i < lines.size(); ++i)
                if (lines[i] == QStringLiteral("press 0x20 %1").arg(x11Control))
                    return true;
            return false;
        },
        3000));
    // Allows any late delivery time to arrive before checking that the count is still 3.
    QTest::qWait(50);
    QCOMPARE(m_received.size(), 3);
}

void TestShortcutX11::holdingGivesOnePress()
{
    X11FocusedWindow other(QStringLiteral(KAVRO_X11_CLIENT_HELPER));
    QVERIFY(other.waitReady());
    QVERIFY(registerText(QStringLiteral("ctrl + alt + down")).ok());
    // The server repeats a held key about 25 times a second after a short delay.
    QVERIFY(holdKeys(QStringLiteral("ctrl+alt+Down"), 1200));
    QTRY_COMPARE(m_received.size(), 1);
    QTest::qWait(200);
    QCOMPARE(m_received.size(), 1);
    // Pressing again is a new press.
    QVERIFY(typeKeys(QStringLiteral("ctrl+alt+Down")));
    QTRY_COMPARE(m_received.size(), 2);
    QVERIFY(!other.hasPress(0xff54));
}

void TestShortcutX11::refusedWhenAnotherClientHoldsIt()
{
    {
        // Another client grabs the exact Control+Shift combination first; waitResult reports
        // whether its grab succeeded.
        X11KeyGrabber grabber(QStringLiteral(KAVRO_X11_CLIENT_HELPER), x11Control | x11Shift, keySymR);
        QCOMPARE(grabber.waitResult(), QStringLiteral("grabbed"));
        const auto refused = registerText(QStringLiteral("ctrl + shift + r"));
        QVERIFY(!refused.ok());
        // The refusal carries the X error name "BadAccess".
        QVERIFY2(refused.error().contains(QLatin1String("BadAccess")), qPrintable(refused.error()));
        QVERIFY(m_registrar->registeredTexts().isEmpty());

        // The variants that were granted before the refusal were undone: another client can take them.
        X11KeyGrabber numLockVariant(
            QStringLiteral(KAVRO_X11_CLIENT_HELPER), x11Control | x11Shift | x11NumLock, keySymR);
        QCOMPARE(numLockVariant.waitResult(), QStringLiteral("grabbed"));
        X11KeyGrabber capsVariant(
            QStringLiteral(KAVRO_X11_CLIENT_HELPER), x11Control | x11Shift | x11Lock, keySymR);
        QCOMPARE(capsVariant.waitResult(), QStringLiteral("grabbed"));
    }
    // Once the other clients let go, the combination can be ours, and then nobody else gets it.
    QVERIFY(registerText(QStringLiteral("ctrl + shift + r")).ok());
    X11KeyGrabber late(QStringLiteral(KAVRO_X11_CLIENT_HELPER), x11Control | x11Shift | x11NumLock, keySymR);
    QCOMPARE(late.waitResult(), QStringLiteral("refused"));
}

void TestShortcutX11::heldTwiceInOneProgramIsRefused()
{
    QVERIFY(registerText(QStringLiteral("ctrl + alt + up")).ok());
    // Another spelling of the held combination is refused, and the first registration still
    // receives the key.
    const auto second = registerText(QStringLiteral("Alt+Ctrl+Up"));
    QVERIFY(!second.ok());
    QCOMPARE(m_registrar->registeredTexts(), QStringList { QStringLiteral("ctrl + alt + up") });

    X11FocusedWindow other(QStringLiteral(KAVRO_X11_CLIENT_HELPER));
    QVERIFY(other.waitReady());
    QVERIFY(typeKeys(QStringLiteral("ctrl+alt+Up")));
    QTRY_COMPARE(m_received, QStringList { QStringLiteral("ctrl + alt + up") });
}

// Each row pairs a registered text with the key sequence xdotool types for it; "plus" is typed as
// the = key.
void TestShortcutX11::layoutKeysAndModifiers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::newRow("letter, layout key") << "ctrl + shift + r"
                                        << "ctrl+shift+r";
    QTest::newRow("digit") << "alt + 7"
                           << "alt+7";
    QTest::newRow("backslash key") << "ctrl + backslash"
                                   << "ctrl+backslash";
    QTest::newRow("PLUS is the = key") << "ctrl + plus"
                                       << "ctrl+equal";
    QTest::newRow("function key alone") << "f9"
                                        << "F9";
    QTest::newRow("super") << "super + f2"
                           << "super+F2";
}

void TestShortcutX11::layoutKeysAndModifiers()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    X11FocusedWindow other(QStringLiteral(KAVRO_X11_CLIENT_HELPER));
    QVERIFY(other.waitReady());
    const auto registered = registerText(text);
    // error() is read only when registration failed.
    QVERIFY2(registered.ok(), qPrintable(registered.ok() ? QString() : registered.error()));
    QVERIFY(typeKeys(typed));
    // The handler receives the text exactly as it was registered.
    QTRY_COMPARE(m_received, QStringList { text });
}

QTEST_MAIN(TestShortcutX11)
#include "TestShortcutX11.moc"
