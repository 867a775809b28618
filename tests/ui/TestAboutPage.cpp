// The About page on its own (offscreen, virtual time): versions asked when shown, the six-click debug
// switch per visit, the check's three outcomes and toasts, the busy button that takes no second press,
// the install with its relaunch or its failure toast. The update service is the real one, talking to a
// local HTTP server. With KAVRO_SCREENSHOT_DIR set, the page is saved there before and after a check.
#include "account/widgets/BusyIndicator.h"
#include "host/SettingsStore.h"
#include "host/SystemVersion.h"
#include "host/ToastQueue.h"
#include "host/UpdateService.h"
#include "host/UpdateTestServer.h"
#include "host/UpdateTestSupport.h"
#include "support/EventWait.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"
#include "ui/widgets/AboutPage.h"
#include "ui/widgets/BusyButton.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QtTest>
#include <atomic>

using namespace kavro;
using namespace kavro::test;

// Every test builds its own Rig, so pages, stores, servers and clocks never carry over between
// rows; only the signing key made in initTestCase is shared.
class TestAboutPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void headingSwitchesDebug_data();
    void headingSwitchesDebug();
    void asksVersionsWhenShown_data();
    void asksVersionsWhenShown();
    void checkOutcomes_data();
    void checkOutcomes();
    void busyButtonTakesNoSecondPress();
    void leavingDropsTheRunningCheck();
    void installRelaunchesOrFails_data();
    void installRelaunchesOrFails();

private:
    // Made once for the run; every Rig is given its public key, and installRelaunchesOrFails signs
    // archives with it.
    std::unique_ptr<MinisignKey> m_key;
};

namespace {

// The manifest route; serveManifest and the tests that set the route directly both answer on this
// path.
const QByteArray kManifestPath = "/teleprompter/latest.json";

// Members are built in declaration order: the store reads from `settings`, the toasts from
// `clock`, and the page, made last, uses updates, versions, store and toasts. Destruction runs in
// reverse, so `window` deletes the page before the services it uses are destroyed.
struct Rig {
    UpdateTestServer server;
    VirtualClock clock;
    RecordingHandoff handoff;
    RecordingProcess process;
    QTemporaryDir temp;
    TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    ToastQueue toasts { clock };
    // Counts calls of the system-version reader: 0 before the page shows, then one per visit.
    std::atomic<int> systemReads = 0;
    // Read at each call of the reader, so a test can set it after building the Rig and before
    // show().
    bool systemFails = false;
    std::unique_ptr<UpdateService> updates;
    std::unique_ptr<SystemVersion> versions;
    QWidget window;
    AboutPage* page = nullptr;

    explicit Rig(const QString& publicKey, const QString& programVersion = QStringLiteral("0.0.10"))
    {
        UpdateServiceOptions options
            = updateOptions(server.url(QString::fromLatin1(kManifestPath)), publicKey, temp.path());
        options.manifestLimits = { 30'000, 30'000, 1 << 20 };
        updates = std::make_unique<UpdateService>(options, clock, handoff, process);
        // The reader decides at call time from systemFails, either failing with a message or
        // answering a fixed system version.
        versions = std::make_unique<SystemVersion>(programVersion, [this]() {
            ++systemReads;
            return systemFails ? Result<QString>::failure(QStringLiteral("no version"))
                               : Result<QString>::success(QStringLiteral("TestOS 10.0.19045"));
        });
        window.resize(560, 400);
        // The page is a child of `window`, which deletes it; `page` only points at it.
        page = new AboutPage(*updates, *versions, *store, toasts, &window);
        page->resize(560, 400);
    }

    void show()
    {
        window.show();
        // On failure QVERIFY records it and returns from show() only; the calling test then
        // carries on.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Leaving the page and coming back (the dialog shows another page in between).
    void leaveAndReturn()
    {
        // Hiding and showing the page makes a new visit: the tests expect the heading click count
        // and any running check to be dropped and the versions to be read again.
        page->hide();
        page->show();
    }
    void click(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(page->headingRow(), Qt::LeftButton, {}, QPoint(20, 10));
    }
    QStringList toastTexts() const
    {
        QStringList texts;
        for (const auto& toast : toasts.shown())
            texts << QString(toast.style == ToastStyle::Success ? "success: " : "error: ") + toast.text;
        return texts;
    }
    void serveManifest(const QByteArray& body, int status = 200)
    {
        // Replaces whatever the route answered before; the status defaults to 200.
        server.setRoute(kManifestPath, { status, body });
    }
    void saveScreen(const QString& name)
    {
        const QString dir = qEnvironmentVariable("KAVRO_SCREENSHOT_DIR");
        // A screen is saved only when the variable names a folder that exists or can be made;
        // otherwise nothing happens.
        if (!dir.isEmpty() && QDir().mkpath(dir))
            window.grab().save(QDir(dir).filePath(name));
    }
};

} // namespace

void TestAboutPage::initTestCase()
{
    // Test mode keeps standard locations away from the user's own folders for the whole run.
    QStandardPaths::setTestModeEnabled(true);
    m_key = std::make_unique<MinisignKey>();
    // A failure in initTestCase skips every test, and the message gives the likely reason.
    QVERIFY2(m_key->valid(), "minisign -G -W failed (is minisign installed?)");
}

void TestAboutPage::headingSwitchesDebug_data()
{
    // Steps are separated by single spaces: a number means that many heading clicks, "leave" a
    // hide and show of the page.
    QTest::addColumn<QString>("script"); // click counts, "leave" between visits
    QTest::addColumn<QString>("initial"); // stored "debug" text, empty for none
    QTest::addColumn<bool>("expected");
    QTest::newRow("five clicks: nothing") << "5"
                                          << "" << false;
    QTest::newRow("sixth click switches on") << "6"
                                             << "" << true;
    QTest::newRow("sixth click switches off") << "6"
                                              << "true" << false;
    // The count starts over after each switch: on at the sixth click, off again at the twelfth.
    QTest::newRow("twelfth switches back") << "12"
                                           << "" << false;
    // 17 = 6 + 6 + 5: two switches and five clicks left over, ending off.
    QTest::newRow("seventeen: on and off again") << QString("17") << QString() << false;
    // 18 = 6 + 6 + 6: on, off, on.
    QTest::newRow("eighteen: a third switch") << QString("18") << QString() << true;
    // The five clicks are lost on leaving, so one click after returning is the first of a new
    // visit, not the sixth.
    QTest::newRow("5, leave, come back, 1: nothing") << "5 leave 1"
                                                     << "" << false;
    QTest::newRow("5, leave, come back, 6: once") << "5 leave 6"
                                                  << "" << true;
    // A stored text that is not a boolean starts as false, so six clicks turn it on.
    QTest::newRow("unreadable stored text counts as false") << "6"
                                                            << "abc" << true;
}

void TestAboutPage::headingSwitchesDebug()
{
    QFETCH(QString, script);
    QFETCH(QString, initial);
    QFETCH(bool, expected);
    Rig rig(m_key->publicKeyBase64());
    // The raw text is written behind the store's back, so the store is told to read that key again
    // before the page uses it.
    if (!initial.isEmpty()) {
        rig.settings.storeRaw("debug", initial.toStdString());
        rig.store->reload(settings::debug);
    }
    rig.show();
    for (const QString& step : script.split(u' ')) {
        if (step == QStringLiteral("leave"))
            rig.leaveAndReturn();
        else
            rig.click(step.toInt());
    }
    QCOMPARE(rig.store->get(settings::debug), Json(expected));
    // Nothing else happens on a switch: no toast, no request.
    QVERIFY(rig.toasts.shown().empty());
    // Zero requests on the update server: heading clicks never start a check.
    QCOMPARE(rig.server.requests().size(), 0);
}

void TestAboutPage::asksVersionsWhenShown_data()
{
    QTest::addColumn<bool>("systemFails");
    QTest::addColumn<QString>("programVersion");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QString>("systemText");
    QTest::newRow("both read") << false << "0.0.10"
                               << "当前版本: 0.0.10"
                               << "当前电脑系统版本: TestOS 10.0.19045";
    // A failed system read leaves only the prefix, with no error text.
    QTest::newRow("system read fails") << true << "0.0.10"
                                       << "当前版本: 0.0.10"
                                       << "当前电脑系统版本: ";
    // An empty program version shows the same way, with nothing after the prefix.
    QTest::newRow("program read fails") << false << ""
                                        << "当前版本: "
                                        << "当前电脑系统版本: TestOS 10.0.19045";
}

void TestAboutPage::asksVersionsWhenShown()
{
    QFETCH(bool, systemFails);
    QFETCH(QString, programVersion);
    QFETCH(QString, versionText);
    QFETCH(QString, systemText);
    Rig rig(m_key->publicKeyBase64(), programVersion);
    rig.systemFails = systemFails;
    QCOMPARE(rig.systemReads.load(), 0); // nothing before the page is shown
    rig.show();
    // The label text and exactly one read are awaited together, so a second read during the first
    // show makes the wait time out.
    QVERIFY(waitFor([&] { return rig.page->systemLabel()->text() == systemText && rig.systemReads == 1; }));
    QVERIFY(waitFor([&] { return rig.page->versionLabel()->text() == versionText; }));
    // Before any check the latest label and the button show their starting texts.
    QCOMPARE(rig.page->latestLabel()->text(), QStringLiteral("已是最新版本"));
    QCOMPARE(rig.page->updateButton()->text(), QStringLiteral("检查更新"));
    // No check runs by itself.
    QCoreApplication::processEvents();
    // Zero requests after pending events have run: showing the page starts no check.
    QCOMPARE(rig.server.requests().size(), 0);
    rig.leaveAndReturn();
    // Coming back reads the system version a second time.
    QVERIFY(waitFor([&] { return rig.systemReads == 2; }));
    rig.saveScreen(QStringLiteral("about-shown.png"));
}

void TestAboutPage::checkOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<bool>("installs"); // the platform has an installer hand-off
    QTest::addColumn<QString>("latestText");
    QTest::addColumn<QString>("buttonText"); // empty: no button shown
    QTest::addColumn<QStringList>("toasts");
    // The shared end of a manifest; each row puts a version in front of it.
    const QByteArray tail = R"(,"url":"https://r.example/k.zip","signature":"c2ln"})";
    // A leading v is accepted: v0.0.11 shows as 0.0.11 and is newer than the Rig's program version
    // 0.0.10.
    QTest::newRow("newer, with v") << 200 << QByteArray(R"({"version":"v0.0.11")" + tail) << true
                                   << "最新版本是 0.0.11"
                                   << "安装更新" << QStringList {};
    // An equal version is not newer: a success toast, and the check button stays.
    QTest::newRow("not newer") << 200 << QByteArray(R"({"version":"0.0.10")" + tail) << true << "已是最新版本"
                               << "检查更新" << QStringList { "success: 当前已是最新版本" };
    // A 404 fails the check with an error toast and leaves the label as it was.
    QTest::newRow("unreachable") << 404 << QByteArray("gone") << true << "已是最新版本"
                                 << "检查更新" << QStringList { "error: 检查更新失败，请稍候再试" };
    // A manifest whose platforms object is empty fails the check the same way as an unreachable
    // server.
    QTest::newRow("missing platform")
        << 200 << QByteArray(R"({"version":"0.0.11","platforms":{}})") << true << "已是最新版本"
        << "检查更新" << QStringList { "error: 检查更新失败，请稍候再试" };
    // No installer hand-off (Linux): the newer version is shown, no install button that could only fail.
    QTest::newRow("newer, no installer hand-off")
        << 200 << QByteArray(R"({"version":"0.0.11")" + tail) << false << "最新版本是 0.0.11" << QString()
        << QStringList {};
    QTest::newRow("not newer, no installer hand-off")
        << 200 << QByteArray(R"({"version":"0.0.10")" + tail) << false << "已是最新版本"
        << "检查更新" << QStringList { "success: 当前已是最新版本" };
}

void TestAboutPage::checkOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, manifest);
    QFETCH(bool, installs);
    QFETCH(QString, latestText);
    QFETCH(QString, buttonText);
    QFETCH(QStringList, toasts);
    Rig rig(m_key->publicKeyBase64());
    rig.handoff.setInstalls(installs);
    rig.serveManifest(manifest, status);
    rig.show();
    QTest::mouseClick(rig.page->updateButton(), Qt::LeftButton);
    // The button is busy right after the click, before the server has answered.
    QVERIFY(rig.page->updateButton()->isBusy());
    QVERIFY(waitFor([&] { return !rig.page->updateButton()->isBusy(); }));
    QCOMPARE(rig.page->latestLabel()->text(), latestText);
    // An empty buttonText in the row means the button must be hidden.
    QCOMPARE(rig.page->updateButton()->isVisible(), !buttonText.isEmpty());
    if (!buttonText.isEmpty()) {
        QCOMPARE(rig.page->updateButton()->text(), buttonText);
        QVERIFY(rig.page->updateButton()->isEnabled());
    }
    QCOMPARE(rig.toastTexts(), toasts);
    // Exactly one request: the check fetches the manifest, and a found update is downloaded only
    // when install is pressed.
    QCOMPARE(rig.server.requests().size(), 1);
    // A check alone never hands anything to the installer.
    QVERIFY(rig.handoff.requests().isEmpty());
    // Screens are saved only for rows that found a newer version.
    if (status == 200 && latestText != QStringLiteral("已是最新版本"))
        rig.saveScreen(installs ? QStringLiteral("about-update-found.png")
                                : QStringLiteral("about-update-found-no-installer.png"));
}

void TestAboutPage::busyButtonTakesNoSecondPress()
{
    Rig rig(m_key->publicKeyBase64());
    // The request gets no answer, so the check stays busy until its time limit.
    rig.server.setRoute(
        kManifestPath, { 200, "{}", "application/json", UpdateTestServer::Framing::NoAnswer });
    rig.show();
    BusyButton* button = rig.page->updateButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // Waiting for the request shows the check really started before its busy state is examined.
    QVERIFY(waitFor([&] { return rig.server.requests().size() == 1; }));
    // Busy: no label, a 16 px spinner in the centre, no second press.
    QVERIFY(button->isBusy());
    QCOMPARE(button->text(), QString());
    QVERIFY(button->spinner()->isVisible());
    QCOMPARE(button->spinner()->size(), QSize(16, 16));
    // The spinner's geometry centre must equal the centre of the button's rect.
    QCOMPARE(button->spinner()->geometry().center(), button->rect().center());
    rig.saveScreen(QStringLiteral("about-checking.png"));
    // Both a mouse click and a call to click() are tried while busy; neither may start a second
    // request.
    QTest::mouseClick(button, Qt::LeftButton);
    button->click();
    QCoreApplication::processEvents();
    // A negated wait: passes only when no second request appears within 200 ms.
    QVERIFY(!waitFor([&] { return rig.server.requests().size() > 1; }, 200));

    // The check gives up after its time limit (virtual time): error toast, button back.
    rig.clock.advance(30'000);
    QVERIFY(waitFor([&] { return !button->isBusy(); }));
    QCOMPARE(button->text(), QStringLiteral("检查更新"));
    QVERIFY(!button->spinner()->isVisible());
    QCOMPARE(rig.toastTexts(), QStringList { "error: 检查更新失败，请稍候再试" });
}

void TestAboutPage::leavingDropsTheRunningCheck()
{
    Rig rig(m_key->publicKeyBase64());
    rig.server.setRoute(
        kManifestPath, { 200, "{}", "application/json", UpdateTestServer::Framing::NoAnswer });
    rig.show();
    // Three heading clicks, so the test can see the count go back to 0 after returning.
    rig.click(3);
    QTest::mouseClick(rig.page->updateButton(), Qt::LeftButton);
    QVERIFY(waitFor([&] { return rig.server.requests().size() == 1; }));
    // Leaving while the check is still running.
    rig.leaveAndReturn();
    // A fresh visit: nothing running, nothing counted.
    QVERIFY(!rig.page->updateButton()->isBusy());
    QCOMPARE(rig.page->updateButton()->text(), QStringLiteral("检查更新"));
    QCOMPARE(rig.page->headingClicks(), 0);
    // The old visit's check fails later; its answer belongs to nobody now.
    rig.clock.advance(30'000);
    QCoreApplication::processEvents();
    // Still no toast after 200 ms of event processing, so the dropped check's failure is never
    // shown.
    QVERIFY(!waitFor([&] { return !rig.toasts.shown().empty(); }, 200));
    QVERIFY(!rig.page->updateButton()->isBusy());
}

void TestAboutPage::installRelaunchesOrFails_data()
{
    QTest::addColumn<bool>("goodSignature");
    QTest::newRow("nothing to install: relaunch") << true;
    QTest::newRow("bad signature: failure toast") << false;
}

void TestAboutPage::installRelaunchesOrFails()
{
    QFETCH(bool, goodSignature);
    Rig rig(m_key->publicKeyBase64());
    // A zip with no installer in it; the good-signature row expects a relaunch of the program
    // instead.
    const QByteArray archive = makeZip({ { "readme.txt", "no installer" } });
    // The bad signature covers the archive plus one extra byte, so it does not match the archive
    // that is served.
    const QString signature = m_key->signatureBase64(goodSignature ? archive : archive + "x");
    // The manifest's url points at this same server, whose /k.zip route serves the archive.
    rig.serveManifest(R"({"version":"0.0.11","url":")" + rig.server.url(QStringLiteral("/k.zip")).toUtf8()
        + R"(","signature":")" + signature.toLatin1() + R"("})");
    rig.server.setRoute("/k.zip", { 200, archive, "application/zip" });
    rig.show();
    BusyButton* button = rig.page->updateButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // Waits until the check has found 0.0.11 and the button offers to install it.
    QVERIFY(waitFor([&] { return button->text() == QStringLiteral("安装更新"); }));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isBusy());
    if (goodSignature) {
        // On success the test waits for a recorded exit code, not for the button: the program is
        // relaunched and exits with 0.
        QVERIFY(waitFor([&] { return !rig.process.exitCodes.isEmpty(); }));
        QCOMPARE(rig.process.started.size(), 1);
        QCOMPARE(rig.process.started.front().first, QStringLiteral("/opt/kavro/kavro-teleprompter"));
        QCOMPARE(rig.process.exitCodes, QList<int> { 0 });
        QVERIFY(rig.toasts.shown().empty());
        return;
    }
    QVERIFY(waitFor([&] { return !button->isBusy(); }));
    QCOMPARE(rig.toastTexts(), QStringList { "error: 安装失败，请稍候再试" });
    QCOMPARE(button->text(), QStringLiteral("安装更新"));
    QCOMPARE(rig.page->latestLabel()->text(), QStringLiteral("最新版本是 0.0.11"));
    // Nothing is started when the signature fails.
    QVERIFY(rig.process.started.isEmpty());
    // Again: the service kept nothing, so it fails at once, without another download.
    QTest::mouseClick(button, Qt::LeftButton);
    // A second install press must end with a second error toast.
    QVERIFY(waitFor([&] { return !button->isBusy() && rig.toasts.shown().size() == 2; }));
    // Still only one download of /k.zip: the second attempt does not fetch the archive again.
    QCOMPARE(rig.server.requestsFor("/k.zip").size(), 1);
}

QTEST_MAIN(TestAboutPage)
#include "TestAboutPage.moc"
