// set_content_protection: argument errors, unknown labels, windows without a native handle, and the
// exclusion of "note" and "main", called through the host command registry as the interface calls it.
#include "host/CaptureStatus.h"
#include "host/ContentProtectionCommand.h"
#include "host/HostCommandRegistry.h"
#include "host/platform/ContentProtection.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <map>
#include <memory>
#include <vector>

using kavro::Json;

class TestContentProtection : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandAnswers_data();
    void commandAnswers();
    void answerArrivesAfterTheCall();
    void unavailablePlatformStillSucceeds();
    void platformImplementationIsChosen();
    void recordsTheSystemsAnswer_data();
    void recordsTheSystemsAnswer();
};

namespace {

// Records the native handles it was asked to exclude.
class RecordingProtection final : public kavro::ContentProtection {
public:
    // Counts preparations, and commandAnswers expects this to stay at zero.
    void prepareWindow(QWindow&) override { ++prepared; }
    // Keeps each handle it is asked about and returns whatever `answer` is set to.
    kavro::CaptureExclusion excludeFromCapture(quintptr handle) override
    {
        excluded.push_back(handle);
        return answer;
    }
    bool available() const override { return true; }

    // Defaults to Hidden, and recordsTheSystemsAnswer sets it per row.
    kavro::CaptureExclusion answer = kavro::CaptureExclusion::Hidden;
    int prepared = 0;
    std::vector<quintptr> excluded;
};

struct Fixture {
    kavro::HostCommandRegistry registry;
    // Must be declared after `registry`, because it is constructed with a reference to it.
    kavro::ContentProtectionCommand command { registry };
    RecordingProtection protection;
    kavro::CaptureStatus status;
    std::map<QString, std::unique_ptr<QWindow>> windows;

    // Returns nullopt only for labels missing from `windows`. "ghost" does yield a window, one
    // without a native window. The lambda captures `this`, so it stays usable only while the
    // fixture lives.
    kavro::ContentProtectionCommand::WindowLookup lookup()
    {
        return [this](const QString& label) -> std::optional<QWindow*> {
            const auto it = windows.find(label);
            if (it == windows.end()) {
                return std::nullopt;
            }
            return it->second.get();
        };
    }

    // Calls the command the way the interface does and waits for the answer.
    kavro::Result<Json> call(const Json& args)
    {
        std::optional<kavro::Result<Json>> answer;
        // The registry is both the context object and the target of the answer callback.
        registry.invoke(QStringLiteral("set_content_protection"), args, &registry,
            [&](kavro::Result<Json> result) { answer = std::move(result); });
        // The answer is delivered through the event loop, so this spins it for up to 2000 ms. A
        // timeout turns into a failed Result instead of a hang.
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 2000)) {
            return kavro::Result<Json>::failure(QStringLiteral("no answer"));
        }
        return *answer;
    }
};

// Rebuilt by init before each test run and destroyed in cleanup, so windows, recorded handles and
// status never carry over between rows.
std::unique_ptr<Fixture> fixture;

} // namespace

void TestContentProtection::init()
{
    fixture = std::make_unique<Fixture>();
    // "main" and "note" have native windows; "ghost" is a window whose native window was never made.
    for (const char* label : { "main", "note" }) {
        auto window = std::make_unique<QWindow>();
        // create() builds the native window now, which gives the label a native handle.
        window->create();
        fixture->windows[QString::fromLatin1(label)] = std::move(window);
    }
    // Never created, so this window has no native counterpart.
    fixture->windows[QStringLiteral("ghost")] = std::make_unique<QWindow>();
    // Binds the fake platform, the label lookup and the status store to the command already
    // registered in `registry`.
    fixture->command.attach(fixture->protection, fixture->lookup(), &fixture->status);
}

void TestContentProtection::cleanup()
{
    fixture.reset();
}

void TestContentProtection::commandAnswers_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("excludedLabel"); // empty: the call must fail and exclude nothing
    QTest::addColumn<QString>("errorStart");

    // errorStart is matched with startsWith, so some rows give only the leading part of the
    // message.
    QTest::newRow("name missing") << R"({})"
                                  << ""
                                  << "invalid args `name` for command `set_content_protection`";
    QTest::newRow("name is a number") << R"({"name":7})"
                                      << ""
                                      << "invalid args `name` for command `set_content_protection`";
    QTest::newRow("name is null") << R"({"name":null})"
                                  << ""
                                  << "invalid args `name`";
    // An array instead of an object is reported the same way as a missing name.
    QTest::newRow("arguments not an object") << R"(["note"])"
                                             << ""
                                             << "invalid args `name`";
    QTest::newRow("unknown label") << R"({"name":"prompter"})"
                                   << ""
                                   << "no window with label `prompter`";
    // The lookup uses exact map keys, so "Note" does not find "note".
    QTest::newRow("label case matters") << R"({"name":"Note"})"
                                        << ""
                                        << "no window with label `Note`";
    QTest::newRow("no native handle") << R"({"name":"ghost"})"
                                      << ""
                                      << "the window `ghost` has no native handle";
    QTest::newRow("note") << R"({"name":"note"})"
                          << "note"
                          << "";
    QTest::newRow("main") << R"({"name":"main"})"
                          << "main"
                          << "";
    // Keys other than name are ignored.
    QTest::newRow("extra arguments ignored") << R"({"name":"note","other":1})"
                                             << "note"
                                             << "";
}

void TestContentProtection::commandAnswers()
{
    QFETCH(QString, args);
    QFETCH(QString, excludedLabel);
    QFETCH(QString, errorStart);

    const kavro::Result<Json> answer = fixture->call(Json::parse(args.toStdString()));
    if (excludedLabel.isEmpty()) {
        QVERIFY(!answer.ok());
        QVERIFY2(answer.error().startsWith(errorStart), qPrintable(answer.error()));
        // Every failing case stops before the platform is asked, so no handle is recorded.
        QVERIFY(fixture->protection.excluded.empty());
    } else {
        QVERIFY2(answer.ok(), answer.ok() ? "" : qPrintable(answer.error()));
        // A successful call answers with JSON null.
        QVERIFY(answer.value().is_null());
        QCOMPARE(fixture->protection.excluded.size(), std::size_t(1));
        // The handle passed to the platform is the winId of the window with that label.
        QCOMPARE(fixture->protection.excluded.front(), quintptr(fixture->windows[excludedLabel]->winId()));
    }
    // Nothing is prepared or reshaped by the command itself.
    QCOMPARE(fixture->protection.prepared, 0);
}

void TestContentProtection::answerArrivesAfterTheCall()
{
    bool answered = false;
    fixture->registry.invoke(QStringLiteral("set_content_protection"), Json { { "name", "note" } },
        &fixture->registry, [&](kavro::Result<Json>) { answered = true; });
    // The work ran synchronously; the answer comes later from the event loop.
    QCOMPARE(fixture->protection.excluded.size(), std::size_t(1));
    QVERIFY(!answered);
    QTRY_VERIFY(answered);
}

void TestContentProtection::unavailablePlatformStillSucceeds()
{
    // This implementation reports itself unavailable and carries the reason text.
    auto unavailable = kavro::createUnavailableContentProtection(QStringLiteral("no capture exclusion here"));
    QVERIFY(!unavailable->available());
    std::optional<kavro::Result<Json>> answer;
    // protect is called directly, bypassing the registry, and `answer` is checked right after it
    // returns, with no event loop in between.
    kavro::ContentProtectionCommand::protect(*unavailable, fixture->lookup(), QStringLiteral("note"),
        [&](kavro::Result<Json> r) { answer = std::move(r); });
    QVERIFY(answer && answer->ok());
    // Still the window must exist and have a handle.
    kavro::ContentProtectionCommand::protect(*unavailable, fixture->lookup(), QStringLiteral("ghost"),
        [&](kavro::Result<Json> r) { answer = std::move(r); });
    // An unavailable platform still fails when a window lacks a native handle.
    QVERIFY(answer && !answer->ok());
}

void TestContentProtection::platformImplementationIsChosen()
{
    // This build runs on X11 or elsewhere off Windows: the window stays visible to capture and the
    // request still succeeds.
    auto protection = kavro::createContentProtection();
    QVERIFY(protection);
    QVERIFY(!protection->available());
    QWindow window;
    window.create();
    protection->prepareWindow(window);
    // prepareWindow must have switched the window to a raster surface.
    QCOMPARE(window.surfaceType(), QSurface::RasterSurface);
    // X11 has no exclusion: the answer says so, and every later request says the same.
    QCOMPARE(protection->excludeFromCapture(quintptr(window.winId())), kavro::CaptureExclusion::Unavailable);
    QCOMPARE(protection->excludeFromCapture(quintptr(window.winId())), kavro::CaptureExclusion::Unavailable);
}

void TestContentProtection::recordsTheSystemsAnswer_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<kavro::CaptureExclusion>("answer");
    QTest::addColumn<bool>("recorded"); // false: the call fails before the system is asked

    QTest::newRow("note hidden") << "note" << kavro::CaptureExclusion::Hidden << true;
    QTest::newRow("note refused") << "note" << kavro::CaptureExclusion::NotHidden << true;
    QTest::newRow("main unavailable") << "main" << kavro::CaptureExclusion::Unavailable << true;
    // Unknown and handle-less labels fail before excludeFromCapture runs, so the configured answer
    // never reaches the status store.
    QTest::newRow("unknown label") << "prompter" << kavro::CaptureExclusion::NotHidden << false;
    QTest::newRow("no native handle") << "ghost" << kavro::CaptureExclusion::NotHidden << false;
}

void TestContentProtection::recordsTheSystemsAnswer()
{
    QFETCH(QString, label);
    QFETCH(kavro::CaptureExclusion, answer);
    QFETCH(bool, recorded);

    // The value the fake returns for this row.
    fixture->protection.answer = answer;
    QSignalSpy spy(&fixture->status, &kavro::CaptureStatus::recorded);
    const kavro::Result<Json> reply = fixture->call(Json { { "name", label.toStdString() } });
    // The command's answer does not depend on what the system said.
    QCOMPARE(reply.ok(), recorded);
    if (recorded) {
        QVERIFY(reply.value().is_null());
        QCOMPARE(fixture->status.outcome(label), std::optional<kavro::CaptureExclusion>(answer));
        QCOMPARE(spy.size(), 1);
        // The recorded signal carries the label first and the outcome second.
        QCOMPARE(spy.front().at(0).toString(), label);
        QCOMPARE(spy.front().at(1).value<kavro::CaptureExclusion>(), answer);
    } else {
        QVERIFY(!fixture->status.outcome(label).has_value());
        QCOMPARE(spy.size(), 0);
    }
    // Nothing was recorded for the other windows.
    for (const char* other : { "main", "note" }) {
        if (label != QLatin1String(other)) {
            QVERIFY(!fixture->status.outcome(QString::fromLatin1(other)).has_value());
        }
    }
}

// The full QTEST_MAIN is used here because QWindow needs a GUI application.
QTEST_MAIN(TestContentProtection)
#include "TestContentProtection.moc"
