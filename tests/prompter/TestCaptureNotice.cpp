// The capture notice of the prompter window: shown once per run when the system's answer to the
// exclusion says the window is not hidden from capture, never when it is hidden, dismissable.
//
// Backends: this build's own (X11, which has no exclusion and answers so), and stand-ins answering as
// the Windows backend does after reading the affinity back (hidden, or not hidden). The Windows read-back
// itself is tested under Wine (tests/win32/TestContentProtectionWin32).
#include "host/CaptureStatus.h"
#include "host/ContentProtectionCommand.h"
#include "host/HostCommandRegistry.h"
#include "host/ShortcutRegistrar.h"
#include "host/SystemColorScheme.h"
#include "host/platform/ContentProtection.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowManager.h"
#include "host/widgets/WindowView.h"
#include "prompter/widgets/CaptureNotice.h"
#include "prompter/widgets/PrompterView.h"
#include "prompter/widgets/PrompterWindow.h"
#include "support/FakeShortcutBackend.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QWindow>
#include <memory>

using kavro::CaptureExclusion;

class TestCaptureNotice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void noticeFollowsTheAnswer_data();
    void noticeFollowsTheAnswer();
    void dismissedForTheRun();
    void oncePerRunEvenIfNotDismissed();
    void keptAtTheTopCentre();
    void textStartsBelowTheNotice();
};

namespace {

// Answers as a backend that has asked the system and checked the result.
class StandInProtection final : public kavro::ContentProtection {
public:
    explicit StandInProtection(CaptureExclusion answer)
        : m_answer(answer)
    {
    }
    void prepareWindow(QWindow&) override { }
    CaptureExclusion excludeFromCapture(quintptr) override
    {
        ++requests;
        return m_answer;
    }
    bool available() const override { return true; }
    int requests = 0;

private:
    CaptureExclusion m_answer;
};

struct Rig {
    kavro::test::TempSettings temp;
    kavro::test::VirtualClock clock;
    kavro::SystemColorScheme scheme { nullptr, [] { return false; } };
    kavro::RouteTable routes;
    kavro::InterfaceRoot root { temp.database(), clock, scheme, routes };
    kavro::WindowManager windows { root };
    kavro::HostCommandRegistry commands;
    kavro::ContentProtectionCommand command { commands };
    std::unique_ptr<kavro::ContentProtection> protection;
    kavro::CaptureStatus status;
    kavro::FakeShortcutBackend backend;
    kavro::ShortcutRegistrar registrar { backend };
    std::unique_ptr<kavro::PrompterWindow> prompter;
    QPointer<kavro::HostWindow> main;

    explicit Rig(std::unique_ptr<kavro::ContentProtection> chosen)
        : protection(std::move(chosen))
    {
        command.attach(
            *protection,
            [this](const QString& label) -> std::optional<QWindow*> {
                kavro::HostWindow* window = windows.window(label);
                return window ? std::optional<QWindow*>(window->windowHandle()) : std::nullopt;
            },
            &status);
        prompter = std::make_unique<kavro::PrompterWindow>(windows, *protection, commands, registrar);
        prompter->watchCaptureStatus(status);
        routes.add(QStringLiteral("/"), [](kavro::WindowView&) { return new QWidget; });
        routes.add(QStringLiteral("/notes/detail"), [](kavro::WindowView&) { return new QWidget; });
        kavro::WindowOptions options;
        options.label = QStringLiteral("main");
        options.innerSize = QSize(960, 640);
        const auto created = windows.create(options);
        main = created ? created.value() : nullptr;
    }

    // Opens the prompter window and waits until its exclusion was asked for (from the event loop).
    kavro::HostWindow* open()
    {
        if (!prompter->openFromEditor(main).ok()) {
            return nullptr;
        }
        if (!QTest::qWaitFor([this] { return status.outcome(QStringLiteral("note")).has_value(); }, 2000)) {
            return nullptr;
        }
        return windows.window(QStringLiteral("note"));
    }

    bool closePrompter()
    {
        QPointer<kavro::HostWindow> window = windows.window(QStringLiteral("note"));
        if (!window) {
            return false;
        }
        window->close();
        return QTest::qWaitFor([&] { return window.isNull(); }, 2000);
    }

    // Notices shown in the prompter window (hidden or closed ones do not count).
    int visibleNotices() const
    {
        kavro::HostWindow* window = windows.window(QStringLiteral("note"));
        if (!window) {
            return 0;
        }
        int count = 0;
        for (auto* notice : window->findChildren<kavro::CaptureNotice*>()) {
            count += notice->isVisible() ? 1 : 0;
        }
        return count;
    }
};

std::unique_ptr<Rig> rig;

std::unique_ptr<kavro::ContentProtection> backend(const QString& name)
{
    if (name == QLatin1String("system")) {
        return kavro::createContentProtection();
    }
    return std::make_unique<StandInProtection>(
        name == QLatin1String("hidden") ? CaptureExclusion::Hidden : CaptureExclusion::NotHidden);
}

} // namespace

void TestCaptureNotice::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestCaptureNotice::cleanup()
{
    rig.reset();
}

void TestCaptureNotice::noticeFollowsTheAnswer_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("text"); // empty: no notice

    QTest::newRow("X11 (this build's own backend): no exclusion, notice")
        << "system"
        << "此系统不支持录屏隐藏：提词窗口会出现在录屏和直播画面中";
    QTest::newRow("stand-in: affinity read back as set, no notice") << "hidden"
                                                                    << "";
    QTest::newRow("stand-in: affinity refused or not read back, notice")
        << "refused"
        << "录屏隐藏未生效：提词窗口会出现在录屏和直播画面中";
}

void TestCaptureNotice::noticeFollowsTheAnswer()
{
    QFETCH(QString, backend);
    QFETCH(QString, text);

    rig = std::make_unique<Rig>(::backend(backend));
    kavro::HostWindow* window = rig->open();
    QVERIFY(window);
    // Give a queued notice every chance to show before counting.
    QCoreApplication::processEvents();
    if (text.isEmpty()) {
        QCOMPARE(rig->visibleNotices(), 0);
        QVERIFY(!rig->prompter->captureNotice());
        return;
    }
    QCOMPARE(rig->visibleNotices(), 1);
    kavro::CaptureNotice* notice = rig->prompter->captureNotice();
    QVERIFY(notice);
    QCOMPARE(notice->parentWidget(), window);
    QCOMPARE(notice->label()->text(), text);
}

void TestCaptureNotice::dismissedForTheRun()
{
    rig = std::make_unique<Rig>(backend(QStringLiteral("system")));
    QVERIFY(rig->open());
    QPointer<kavro::CaptureNotice> notice = rig->prompter->captureNotice();
    QVERIFY(notice);
    QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(notice.isNull());
    QCOMPARE(rig->visibleNotices(), 0);

    // The next window of the same run is not hidden either, and says nothing more.
    QVERIFY(rig->closePrompter());
    QVERIFY(rig->open());
    QCoreApplication::processEvents();
    QCOMPARE(rig->visibleNotices(), 0);
}

void TestCaptureNotice::oncePerRunEvenIfNotDismissed()
{
    rig = std::make_unique<Rig>(backend(QStringLiteral("refused")));
    QVERIFY(rig->open());
    QCOMPARE(rig->visibleNotices(), 1);
    QVERIFY(rig->closePrompter());
    QVERIFY(!rig->prompter->captureNotice()); // it went with its window
    QVERIFY(rig->open());
    QCoreApplication::processEvents();
    QCOMPARE(rig->visibleNotices(), 0);
    QCOMPARE(static_cast<StandInProtection*>(rig->protection.get())->requests, 2);
}

void TestCaptureNotice::keptAtTheTopCentre()
{
    rig = std::make_unique<Rig>(backend(QStringLiteral("system")));
    kavro::HostWindow* window = rig->open();
    QVERIFY(window);
    kavro::CaptureNotice* notice = rig->prompter->captureNotice();
    QVERIFY(notice);
    for (const QSize size : { QSize(800, 600), QSize(420, 240), QSize(1200, 700) }) {
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        const QRect place = notice->geometry();
        QCOMPARE(place.top(), kavro::CaptureNotice::kTopMargin);
        QVERIFY2(qAbs(place.center().x() - size.width() / 2) <= 1,
            qPrintable(QString::number(place.center().x())));
        QVERIFY(place.width() < size.width());
        QVERIFY(place.bottom() < size.height() / 2);
        // The text is not cut: the notice is as tall as its wrapped text needs at that width.
        QCOMPARE(place.height(), notice->heightForWidth(place.width()));
        QVERIFY(place.height() >= notice->minimumSizeHint().height());
    }
}

void TestCaptureNotice::textStartsBelowTheNotice()
{
    // The notice used to lie over the first line of the script.
    rig = std::make_unique<Rig>(backend(QStringLiteral("system")));
    rig->routes.add(QStringLiteral("/notes/detail"), rig->prompter->viewFactory());
    kavro::HostWindow* window = rig->open();
    QVERIFY(window);
    QPointer<kavro::CaptureNotice> notice = rig->prompter->captureNotice();
    QVERIFY(notice);
    auto* view = window->findChild<kavro::PrompterView*>();
    QVERIFY(view);
    QVERIFY(notice->reservedTop() > notice->geometry().bottom());
    QTRY_COMPARE(view->leadingSpace(), 8 + notice->reservedTop());
    // The first line is below the notice, where the view shows it.
    const QTextBlock first = view->document().firstBlock();
    const QRectF firstLine = view->document().documentLayout()->blockBoundingRect(first);
    QVERIFY(view->mapTo(window, QPoint(0, int(firstLine.top()))).y() > notice->geometry().bottom());
    QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
    QTRY_COMPARE(view->leadingSpace(), 8);
}

QTEST_MAIN(TestCaptureNotice)
#include "TestCaptureNotice.moc"
