// The program ended one second after the user typed into a note, then started again: the typed text
// reaches the server without anything being done by the user.
// - SIGKILL (nothing of the program runs): only the journal can bring the text, on the next start.
//   Once with the server up all along, once with the server stopped while typing and started again
//   before the program.
// - SIGTERM and SIGINT: the program closes its windows as the user would, so the waiting save goes
//   out before it ends (the server has the text before the next start) and the program exits by
//   itself. With the server stopped, the save fails and the next start sends it.
//
// A real X server (ctest fixture), the built program and kavro-server on the port the build's API
// address names; xdotool types. Rounds per case: KAVRO_CRASH_ROUNDS (default 1); scripts/crash-tests.sh
// runs many.
#include "account/ApiClient.h"
#include "account/Session.h"
#include "account/UserInfo.h"
#include "host/SettingsDatabase.h"
#include "kavro/BuildSettings.h"
#include "notes/NoteDocument.h"
#include "server/ServerProcess.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <csignal>
#include <sys/types.h>

using namespace kavro;

namespace {

// Where the list's first entry and the editor's text lie, relative to the main window (960 x 640).
constexpr int kFirstEntryX = 140;
constexpr int kFirstEntryY = 46;
constexpr int kEditorTextX = 620;
constexpr int kEditorTextY = 300;

bool run(
    const QString& program, const QStringList& arguments, QString* output = nullptr, int timeoutMs = 10000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output) {
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void pause(int ms)
{
    QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
}

} // namespace

class TestJournalCrash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void typedTextSurvivesKill_data();
    void typedTextSurvivesKill();

private:
    Result<Json, HttpError> call(const QString& endpoint, const Json& args);
    bool startServer();
    bool startApp();
    void killApp();
    bool signalApp(int signal);
    QString windowId();
    QString serverContent();
    std::size_t serverNoteCount();

    QTemporaryDir m_home;
    test::ServerProcess m_server;
    quint16 m_port = 0;
    std::unique_ptr<ApiClient> m_client;
    Json m_noteId;
    QProcess m_app;
    int m_phone = 0;
};

void TestJournalCrash::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(KAVRO_APP_PATH)), KAVRO_APP_PATH);
    QVERIFY2(run(QStringLiteral("xdotool"), { QStringLiteral("version") }), "xdotool is needed");
    const QUrl base(QString::fromUtf8(build::kApiProdBaseUrl));
    QVERIFY2(base.scheme() == QLatin1String("http") && base.host() == QLatin1String("127.0.0.1"),
        "the build's API address must be a loopback http address for this test");
    m_port = static_cast<quint16>(base.port(80));
    QVERIFY2(startServer(),
        qPrintable(QStringLiteral("kavro-server cannot listen on %1 (in use?): %2")
                       .arg(m_port)
                       .arg(m_server.output().right(500))));
}

void TestJournalCrash::cleanup()
{
    killApp();
}

bool TestJournalCrash::startServer()
{
    return m_server.start({ QStringLiteral("--port"), QString::number(m_port) });
}

Result<Json, HttpError> TestJournalCrash::call(const QString& endpoint, const Json& args)
{
    std::optional<Result<Json, HttpError>> result;
    m_client->request(
        endpoint, args, nullptr, [&](Result<Json, HttpError> r) { result.emplace(std::move(r)); });
    QDeadlineTimer deadline(15000);
    while (!result && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return result ? *result : Result<Json, HttpError>::failure(HttpError { "HttpError", 408, "no reply" });
}

bool TestJournalCrash::startApp()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys()) {
        if (key.startsWith(QLatin1String("XDG_"))) {
            env.remove(key);
        }
    }
    const QString runtime = m_home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime); // the single-instance socket lives there
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    m_app.setProcessEnvironment(env);
    m_app.setProgram(QStringLiteral(KAVRO_APP_PATH));
    m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_app.start();
    if (!m_app.waitForStarted(10000)) {
        return false;
    }
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (!windowId().isEmpty()) {
            return true;
        }
        pause(200);
    }
    return false;
}

void TestJournalCrash::killApp()
{
    if (m_app.state() != QProcess::NotRunning) {
        m_app.kill(); // SIGKILL: nothing of the program runs after this
        m_app.waitForFinished(10000);
    }
}

bool TestJournalCrash::signalApp(int signal)
{
    if (signal == SIGKILL) {
        killApp();
        return true;
    }
    ::kill(static_cast<pid_t>(m_app.processId()), signal);
    // It closes its windows, waiting a few seconds at most for its saves, and ends by itself.
    return m_app.waitForFinished(15000) && m_app.exitStatus() == QProcess::NormalExit;
}

QString TestJournalCrash::windowId()
{
    QString out;
    run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
            QString::number(m_app.processId()), QStringLiteral("--name"), QStringLiteral("Kavro") },
        &out);
    return out.section(QLatin1Char('\n'), 0, 0);
}

QString TestJournalCrash::serverContent()
{
    Json args = Json::object();
    args["limit"] = 50;
    args["offset"] = 0;
    const auto listed = call(QStringLiteral("list_content"), args);
    if (!listed.ok()) {
        return {};
    }
    for (const Json& item : listed.value().at("items")) {
        if (item.at("id") == m_noteId) {
            return QString::fromStdString(item.at("content").get<std::string>());
        }
    }
    return {};
}

std::size_t TestJournalCrash::serverNoteCount()
{
    Json args = Json::object();
    args["limit"] = 50;
    args["offset"] = 0;
    const auto listed = call(QStringLiteral("list_content"), args);
    return listed.ok() ? listed.value().at("items").size() : 0;
}

void TestJournalCrash::typedTextSurvivesKill_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("serverDownWhileTyping");
    QTest::newRow("SIGKILL, server up") << int(SIGKILL) << false;
    QTest::newRow("SIGKILL, server stopped while typing, started later") << int(SIGKILL) << true;
    QTest::newRow("SIGTERM, server up") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, server up") << int(SIGINT) << false;
    QTest::newRow("SIGTERM, server stopped while typing, started later") << int(SIGTERM) << true;
}

void TestJournalCrash::typedTextSurvivesKill()
{
    QFETCH(int, signal);
    QFETCH(bool, serverDownWhileTyping);
    // An orderly end sends the waiting save itself when the server can take it.
    const bool sentBeforeRestart = signal != SIGKILL && !serverDownWhileTyping;
    const int rounds = qEnvironmentVariableIsSet("KAVRO_CRASH_ROUNDS")
        ? qEnvironmentVariableIntValue("KAVRO_CRASH_ROUNDS")
        : 1;
    for (int round = 1; round <= rounds; ++round) {
        // A fresh user with one note, signed in through the settings the program reads.
        QDir(m_home.path()).removeRecursively(); // a fresh home: settings and journal of this round only
        m_client
            = std::make_unique<ApiClient>(ApiServers { m_server.baseUrl(), m_server.baseUrl() }, nullptr);
        const QString phone = QStringLiteral("135%1").arg(10000000 + ++m_phone);
        Json args = Json::object();
        args["phone"] = phone.toStdString();
        QVERIFY(call("get_sms_code", args).ok());
        args["code"] = m_server.smsCode(phone).toStdString();
        const auto login = call("sms_login", args);
        QVERIFY(login.ok());
        m_client->setToken(QString::fromStdString(login.value().at("token").get<std::string>()));
        Json note = Json::object();
        note["content"] = encodeStorageText(QStringLiteral("讲稿"), kEmptyDocumentText).toStdString();
        const auto added = call("add_content", note);
        QVERIFY(added.ok());
        m_noteId = added.value().at("id");
        const QString dataDir = m_home.filePath(QStringLiteral(".local/share/com.kavro.teleprompter"));
        QVERIFY(QDir().mkpath(dataDir));
        {
            SettingsDatabase settings(dataDir + QStringLiteral("/settings.sqlite3"));
            QVERIFY(settings.isAvailable());
            settings.write(nullptr, "token", dumpJson(Session::fromLoginReply(login.value()).record()));
            settings.write(nullptr, "user", dumpJson(UserInfo::fromLoginReply(login.value()).record()));
        }

        QVERIFY(startApp());
        const QString window = windowId();
        QVERIFY(run("xdotool", { "windowmove", window, "0", "0" }));
        pause(3000); // the list's first page arrives
        QVERIFY(run("xdotool",
            { "mousemove", "--window", window, QString::number(kFirstEntryX), QString::number(kFirstEntryY),
                "click", "1" }));
        pause(1500);
        QVERIFY(run("xdotool",
            { "mousemove", "--window", window, QString::number(kEditorTextX), QString::number(kEditorTextY),
                "click", "1" }));
        pause(500);
        // The first key goes out at once (the leading save); the rest waits in the save throttle.
        QVERIFY(run("xdotool", { "key", "--window", window, "ctrl+End" }));
        // (A capital Q: no member name of the stored text holds one.)
        QVERIFY(run("xdotool", { "type", "--delay", "30", "Q" }));
        QDeadlineTimer leading(15000);
        while (!serverContent().contains(QLatin1Char('Q')) && !leading.hasExpired()) {
            pause(100);
        }
        QVERIFY2(serverContent().contains(QLatin1Char('Q')), "the first key never reached the server");
        if (serverDownWhileTyping) {
            m_server.kill();
        }
        const QString marker
            = QStringLiteral("kill%1i%2").arg(round).arg(QRandomGenerator::global()->bounded(100000));
        QVERIFY(run("xdotool", { "type", "--delay", "30", marker }));
        pause(1000);
        QVERIFY2(signalApp(signal), "the program did not end by itself");
        if (serverDownWhileTyping) {
            QVERIFY(startServer());
        }
        if (sentBeforeRestart) {
            QVERIFY2(serverContent().contains(marker), "the waiting save was not sent before the end");
        } else {
            // The throttle held the text: the server cannot have it yet. Only the journal can bring it.
            QVERIFY2(!serverContent().contains(marker), "the text reached the server before the end");
        }
        const std::size_t notesBefore = serverNoteCount();

        QVERIFY(startApp());
        QDeadlineTimer delivered(30000);
        while (!serverContent().contains(marker) && !delivered.hasExpired()) {
            pause(200);
        }
        QVERIFY2(serverContent().contains(marker),
            qPrintable(QStringLiteral("round %1: the typed text never reached the server").arg(round)));
        const NoteBody body = decodeStorageText(serverContent());
        QVERIFY(!body.title.contains(QStringLiteral("本地副本"))); // sent to the note itself, not copied
        pause(1000);
        QCOMPARE(serverNoteCount(), notesBefore); // and never sent twice as a copy
        killApp();
        qInfo("%s: round %d of %d survived", QTest::currentDataTag(), round, rounds);
    }
}

QTEST_GUILESS_MAIN(TestJournalCrash)
#include "TestJournalCrash.moc"
