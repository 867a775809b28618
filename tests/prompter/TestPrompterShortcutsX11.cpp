// The prompter's shortcuts on a real X server: bound through the X11 backend, driven by keys typed
// while another client's window has the focus, stopped by another client's grab, released on close.
#include "host/ShortcutRegistrar.h"
#include "prompter/PrompterShortcuts.h"
#include "support/X11TestClients.h"

#include <QGuiApplication>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

class TestPrompterShortcutsX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }
    void heldCombinationLeavesLaterActionsUnbound();
};

void TestPrompterShortcutsX11::heldCombinationLeavesLaterActionsUnbound()
{
    const QString helper = QStringLiteral(KAVRO_X11_CLIENT_HELPER);
    auto backend = createHotKeyBackend();
    ShortcutRegistrar registrar(*backend);
    int plays = 0, forwards = 0;
    PrompterShortcuts shortcuts(registrar, PrompterActions { [&] { ++plays; }, {}, [&] { ++forwards; }, {} });

    X11FocusedWindow recorder(helper); // the program that has the focus
    QVERIFY(recorder.waitReady());
    X11KeyGrabber other(helper, 0x4 | 0x1, 0x72); // another client holds Ctrl+Shift+R
    QCOMPARE(other.waitResult(), QStringLiteral("grabbed"));

    QSignalSpy bound(&shortcuts, &PrompterShortcuts::bound);
    shortcuts.start(HotkeyBindings { QStringLiteral("ctrl + space"), QStringLiteral("ctrl + shift + r"),
        QStringLiteral("ctrl + alt + down"), QStringLiteral("ctrl + alt + up") });
    QVERIFY(bound.wait(3000));
    QCOMPARE(shortcuts.heldTexts(), QStringList { QStringLiteral("ctrl + space") });

    QVERIFY(typeKeys(QStringLiteral("ctrl+space")));
    QTRY_COMPARE(plays, 1);
    QVERIFY(!recorder.hasPress(0x20));
    // forward stayed unbound: its combination goes to the focused program.
    QVERIFY(typeKeys(QStringLiteral("ctrl+alt+Down")));
    QVERIFY(recorder.waitForPress(0xff54));
    QCOMPARE(forwards, 0);

    // Closing the prompter releases play before the window goes; the key reaches the recorder again.
    bool closed = false;
    shortcuts.closeRequested([&] { closed = true; });
    QTRY_VERIFY(closed);
    QVERIFY(typeKeys(QStringLiteral("ctrl+space")));
    QVERIFY(recorder.waitForPress(0x20));
    QCOMPARE(plays, 1);
}

QTEST_MAIN(TestPrompterShortcutsX11)
#include "TestPrompterShortcutsX11.moc"
