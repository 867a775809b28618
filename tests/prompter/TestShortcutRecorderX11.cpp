// The shortcut recorder on a real X server, typed into with xdotool (XTEST), as a person would:
// - with the prompter window open and its shortcuts bound through the X11 backend, a combination the
//   prompter holds runs the prompter's action and never reaches the recorder's field, while other
//   combinations do;
// - with a French (AZERTY) layout, the recorder names the key by its place on a US keyboard: the key
//   typing "a" there is recorded as "q" and the one typing "q" as "a". The layout is put back after
//   the test, whether it passed or not.
#include "host/HostCommandRegistry.h"
#include "host/ShortcutRegistrar.h"
#include "host/SystemColorScheme.h"
#include "host/platform/ContentProtection.h"
#include "host/platform/HotKeyBackend.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/ModalOverlay.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowManager.h"
#include "host/widgets/WindowView.h"
#include "prompter/widgets/PrompterView.h"
#include "prompter/widgets/PrompterWindow.h"
#include "prompter/widgets/ShortcutRecorder.h"
#include "prompter/widgets/ShortcutSettingsPage.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"
#include "support/X11TestClients.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace kavro;

namespace {

// The prompter window's owners, as the composition root builds them (virtual time: playback state
// stays as a shortcut set it).
struct PrompterRig {
    test::TempSettings temp;
    test::VirtualClock clock;
    SystemColorScheme scheme { nullptr, [] { return false; } };
    RouteTable routes;
    InterfaceRoot root { temp.database(), clock, scheme, routes };
    std::unique_ptr<HotKeyBackend> backend = createHotKeyBackend();
    ShortcutRegistrar registrar { *backend };
    std::unique_ptr<ContentProtection> protection = createContentProtection();
    HostCommandRegistry commands;
    WindowManager windows { root };
    PrompterWindow prompter { windows, *protection, commands, registrar };

    PrompterRig()
    {
        routes.add(QStringLiteral("/notes/detail"), prompter.viewFactory(), { .alwaysDark = true });
    }

    PrompterView* view() const
    {
        HostWindow* window = windows.window(QStringLiteral("note"));
        return window ? qobject_cast<PrompterView*>(window->view().screen()) : nullptr;
    }
};

// The settings window with the shortcut page, its recorder open on "play" and the keyboard focus.
struct RecorderWindow {
    std::unique_ptr<SettingsStore> store;
    QWidget window;
    ShortcutSettingsPage* page;
    // The Qt keys the field received (what the layout made of each key), modifiers left out.
    QList<int> keys;

    explicit RecorderWindow(test::TempSettings& temp)
        : store(temp.makeStore())
        , page(new ShortcutSettingsPage(*store, &window))
    {
        window.resize(700, 500);
        page->resize(window.size());
    }

    bool open(QObject* watcher)
    {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) {
            return false;
        }
        page->edit(0);
        if (!page->recorder()) {
            return false;
        }
        page->recorder()->field()->installEventFilter(watcher);
        return QTest::qWaitFor([this] { return page->recorder()->field()->hasFocus(); });
    }

    QString shown() const { return page->recorder()->field()->text(); }
};

QString runProgram(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(10000);
    if (exitCode) {
        *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString currentLayout()
{
    const auto match = QRegularExpression(QStringLiteral("layout:\\s*(\\S+)"))
                           .match(runProgram(QStringLiteral("setxkbmap"), { QStringLiteral("-query") }));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool setLayout(const QString& layout)
{
    int exitCode = -1;
    runProgram(QStringLiteral("setxkbmap"), { layout }, &exitCode);
    return exitCode == 0 && currentLayout() == layout;
}

// Puts the layout found at construction back when it goes, however the test ends.
class LayoutRestorer {
public:
    LayoutRestorer()
        : m_layout(currentLayout())
    {
    }
    ~LayoutRestorer()
    {
        if (!m_layout.isEmpty()) {
            setLayout(m_layout);
        }
    }
    const QString& layout() const { return m_layout; }

private:
    QString m_layout;
};

} // namespace

class TestShortcutRecorderX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void heldCombinationGoesToThePrompter();
    void frenchLayoutRecordsUsPositions_data();
    void frenchLayoutRecordsUsPositions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RecorderWindow* m_recorder = nullptr;
};

bool TestShortcutRecorderX11::eventFilter(QObject* watched, QEvent* event)
{
    if (m_recorder && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta) {
            m_recorder->keys.append(key);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TestShortcutRecorderX11::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setQuitOnLastWindowClosed(false);
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestShortcutRecorderX11::heldCombinationGoesToThePrompter()
{
    PrompterRig rig;
    const auto opened = rig.prompter.openFromEditor(nullptr);
    QVERIFY(opened.ok());
    QVERIFY(QTest::qWaitForWindowExposed(opened.value()->window()));
    PrompterView* view = rig.view();
    QVERIFY(view);
    QTRY_COMPARE(rig.registrar.registeredTexts().size(), qsizetype(6)); // the four, faster and slower
    QVERIFY(!view->isPlaying());

    RecorderWindow settings(rig.temp);
    m_recorder = &settings;
    const auto forget = qScopeGuard([this] { m_recorder = nullptr; });
    QVERIFY(settings.open(this));

    // A combination nobody holds reaches the field: the keys really arrive there.
    QVERIFY(test::typeKeys(QStringLiteral("shift+r")));
    QTRY_COMPARE(settings.shown(), QStringLiteral("shift + r"));
    QVERIFY(test::typeKeys(QStringLiteral("Escape")));
    QTRY_COMPARE(settings.shown(), QString());
    settings.keys.clear();

    // The prompter's play combination: playback starts, the field sees nothing of it.
    QVERIFY(test::typeKeys(QStringLiteral("ctrl+space")));
    QTRY_VERIFY(view->isPlaying());
    // And its reset combination as well.
    QVERIFY(test::typeKeys(QStringLiteral("ctrl+shift+r")));
    QTRY_VERIFY(!view->isPlaying());
    // Whatever is still on its way is in by the time a later, unheld key arrives.
    QVERIFY(test::typeKeys(QStringLiteral("x")));
    QTRY_COMPARE(settings.shown(), QStringLiteral("x"));
    QCOMPARE(settings.keys, QList<int> { Qt::Key_X });
    QVERIFY(settings.page->recorder()->overlay()->isVisible());
}

void TestShortcutRecorderX11::frenchLayoutRecordsUsPositions_data()
{
    QTest::addColumn<QString>("typed"); // the key symbol xdotool types on the French layout
    QTest::addColumn<int>("key"); // what Qt makes of it there
    QTest::addColumn<QString>("shown"); // what the recorder names it
    QTest::newRow("a sits where US has q") << "ctrl+a" << int(Qt::Key_A) << "ctrl + q";
    QTest::newRow("q sits where US has a") << "ctrl+q" << int(Qt::Key_Q) << "ctrl + a";
    QTest::newRow("z sits where US has w") << "alt+z" << int(Qt::Key_Z) << "alt + w";
    // The US ";" key names no key of a combination: only the held modifier stays.
    QTest::newRow("m sits where US has ;") << "ctrl+m" << int(Qt::Key_M) << "ctrl";
}

void TestShortcutRecorderX11::frenchLayoutRecordsUsPositions()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, shown);
    LayoutRestorer restorer;
    QVERIFY2(!restorer.layout().isEmpty(), "setxkbmap -query names no layout");
    QVERIFY2(setLayout(QStringLiteral("fr")), "setxkbmap fr failed");

    test::TempSettings temp;
    RecorderWindow settings(temp);
    m_recorder = &settings;
    const auto forget = qScopeGuard([this] { m_recorder = nullptr; });
    QVERIFY(settings.open(this));

    QVERIFY(test::typeKeys(typed));
    QTRY_COMPARE(settings.shown(), shown);
    // The layout was really French: Qt read the character, the recorder the place.
    QCOMPARE(settings.keys, QList<int> { key });
}

QTEST_MAIN(TestShortcutRecorderX11)
#include "TestShortcutRecorderX11.moc"
