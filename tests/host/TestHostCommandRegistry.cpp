/*
 * Drives the command registry only through `invoke` and checks what comes back: unknown and empty
 * names, argument validation for `set_content_protection`, a command with no body, and
 * re-registration under the same name. The `call` helper records whether the completion fired, and
 * whether it fired before `invoke` returned. It then runs one turn of events so that deferred
 * answers can arrive. The data-driven case pairs a command name and JSON text with an expected
 * error. It also checks that the protection body saw exactly the `name` label, or nothing when the
 * call fails. Each test builds its own registry and command, so no row depends on another.
 */
#include "host/ContentProtectionCommand.h"
#include "host/HostCommandRegistry.h"

#include <QtTest>
#include <optional>

using kavro::Json;
using kavro::Result;

namespace {

// What one call produced. `result` is empty until the completion runs.
struct Outcome {
    bool answered = false;
    bool answeredDuringInvoke = false;
    std::optional<Result<Json>> result;
};

// `inside` is true only while `invoke` is on the stack. The completion copies it, so
// `answeredDuringInvoke` is true exactly when the answer came synchronously. An answer that needs
// more than the one `processEvents` turn below leaves `answered` false.
Outcome call(kavro::HostCommandRegistry& registry, const QString& name, const Json& args)
{
    Outcome outcome;
    bool inside = true;
    registry.invoke(name, args, &registry, [&](Result<Json> result) {
        outcome.answered = true;
        outcome.answeredDuringInvoke = inside;
        outcome.result = std::move(result);
    });
    // Cleared right after `invoke` returns: any later completion sees false.
    inside = false;
    QCoreApplication::processEvents();
    return outcome;
}

} // namespace

class TestHostCommandRegistry : public QObject {
    Q_OBJECT
private slots:
    void callsAndTheirErrors_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("error"); // empty: succeeds with the label
        QTest::newRow("unknown command") << "set_always_on_top"
                                         << R"({"name":"note"})"
                                         << "command set_always_on_top not found";
        // The name is placed between "command " and " not found", so an empty name leaves two
        // spaces.
        QTest::newRow("empty command name") << ""
                                            << "{}"
                                            << "command  not found";
        // Validation messages name both the argument and the command, then give the specific cause
        // after the colon.
        QTest::newRow("name missing") << "set_content_protection"
                                      << "{}"
                                      << "invalid args `name` for command `set_content_protection`: command "
                                         "set_content_protection missing required key name";
        QTest::newRow("name is a number")
            << "set_content_protection"
            << R"({"name":5})"
            << "invalid args `name` for command `set_content_protection`: invalid "
               "type: integer 5, expected a string";
        // A JSON null is reported with its type and value, which are both "null".
        QTest::newRow("name is null") << "set_content_protection"
                                      << R"({"name":null})"
                                      << "invalid args `name` for command `set_content_protection`: invalid "
                                         "type: null null, expected a string";
        QTest::newRow("args not an object")
            << "set_content_protection"
            << R"(["note"])"
            << "invalid args `name` for command `set_content_protection`: command "
               "set_content_protection expected its arguments as a map, got sequence";
        // An unknown extra key is ignored, so the call still succeeds with "note".
        QTest::newRow("valid") << "set_content_protection"
                               << R"({"name":"note","extra":1})"
                               << "";
        // The label passes through `QString::fromStdString`, which reads UTF-8, so the non-ASCII
        // text must come back unchanged.
        QTest::newRow("valid non-ASCII label") << "set_content_protection"
                                               << R"({"name":"提词"})"
                                               << "";
    }

    void callsAndTheirErrors()
    {
        QFETCH(QString, command);
        QFETCH(QString, args);
        QFETCH(QString, error);
        kavro::HostCommandRegistry registry;
        // Constructing the command registers `set_content_protection` in `registry`, as the name
        // list checked below shows.
        kavro::ContentProtectionCommand protection(registry);
        QStringList protectedLabels;
        protection.setBody([&](const QString& label, kavro::Callback<Json> done) {
            protectedLabels.append(label);
            done(Result<Json>::success(nullptr)); // answers at once: the registry still defers it
        });

        // Every row holds well-formed JSON, so `value()` always has something to return. Only the
        // command's own validation is under test.
        const Outcome outcome = call(registry, command, kavro::parseJson(args).value());
        QVERIFY(outcome.answered);
        // Even a body that calls `done` at once must not answer inside `invoke`.
        QVERIFY(!outcome.answeredDuringInvoke);
        if (error.isEmpty()) {
            QVERIFY(outcome.result->ok());
            // On success, the body received exactly one label: the `name` value from the row's
            // JSON.
            QCOMPARE(
                protectedLabels, QStringList { QString::fromStdString(kavro::parseJson(args)->at("name")) });
        } else {
            QVERIFY(!outcome.result->ok());
            QCOMPARE(outcome.result->error(), error);
            QVERIFY(protectedLabels.isEmpty());
        }
    }

    // No body was set, so arguments that pass validation still yield a failure. Its text must not
    // be an "invalid args" error, which keeps the two failure paths apart.
    void commandWithoutBodyFailsAfterValidation()
    {
        kavro::HostCommandRegistry registry;
        kavro::ContentProtectionCommand protection(registry);
        QCOMPARE(registry.commandNames(), QStringList { QStringLiteral("set_content_protection") });
        const Outcome outcome
            = call(registry, QStringLiteral("set_content_protection"), { { "name", "note" } });
        QVERIFY(outcome.answered && !outcome.result->ok());
        QVERIFY(!outcome.result->error().startsWith(QStringLiteral("invalid args")));
    }

    // The second registration must replace the first: {"v":41} gives 42, while the first handler
    // would have answered "first".
    void reregisteringReplacesTheHandler()
    {
        kavro::HostCommandRegistry registry;
        registry.registerCommand(QStringLiteral("ping"), &registry,
            [](const Json&, kavro::Callback<Json> done) { done(Result<Json>::success("first")); });
        registry.registerCommand(
            QStringLiteral("ping"), &registry, [](const Json& args, kavro::Callback<Json> done) {
                done(Result<Json>::success(args.value("v", 0) + 1));
            });
        const Outcome outcome = call(registry, QStringLiteral("ping"), { { "v", 41 } });
        QCOMPARE(outcome.result->value(), Json(42));
    }
};

QTEST_GUILESS_MAIN(TestHostCommandRegistry)
#include "TestHostCommandRegistry.moc"
