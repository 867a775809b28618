/*
 * Exercises SettingsStore over a SettingsDatabase, mostly one set up by TempSettings. It covers
 * defaults on an empty file, lenient reads of stored text that never rewrite it, compact storage
 * on set, reset, watch, update, persistence across a reopen, owner-only file modes and files that
 * cannot be used as a database. It also covers reads before a commit, the writer's value shared
 * with other stores, the end state of queued writes, and typed keys with read rules and bounds.
 * Most tests make two stores on one database, "main" and "prompter", standing for two windows. A
 * store sees its own writes at once but sees another store's writes only after
 * QCoreApplication::processEvents() delivers the queued notice.
 */
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"
#include "support/TempSettings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using kavro::Json;
using kavro::SettingKey;
using kavro::SettingsDatabase;
using kavro::SettingsStore;
using kavro::test::TempSettings;

namespace {

// The thirteen persisted entries with their defaults, declared here as each area declares its own.
const SettingKey hotkeys { "hotkeys",
    Json { { "play", "ctrl + space" }, { "reset", "ctrl + shift + r" }, { "forward", "ctrl + alt + down" },
        { "backward", "ctrl + alt + up" } } };
const SettingKey fontSize { "fontSize", 14 };
const SettingKey fontColor { "fontColor", "#000000" };
const SettingKey backgroundColor { "backgroundColor", "#FFFFFF" };
const SettingKey backgroundAlpha { "backgroundAlpha", 0.5 };
const SettingKey speed { "speed", 0.6 };
const SettingKey paletteMode { "paletteMode", "system" };
const SettingKey debug { "debug", false };
const SettingKey env { "env", "prod" };
// With a null default, the key reads as JSON null when absent; only has() tells a stored null from
// no row, as valuesSurviveRestart checks.
const SettingKey token { "token", nullptr };
const SettingKey user { "user", nullptr };
const SettingKey note { "note", nullptr };
const SettingKey codeCountdown { "codeCountdown", 0 };

// Every key name used by a data row must appear here, since keyNamed cannot fail softly.
const SettingKey<>* const allKeys[] = { &hotkeys, &fontSize, &fontColor, &backgroundColor, &backgroundAlpha,
    &speed, &paletteMode, &debug, &env, &token, &user, &note, &codeCountdown };

// A linear search by name; a name missing from allKeys reaches qFatal, which aborts the whole test
// run rather than failing one row.
const SettingKey<>& keyNamed(const QString& name)
{
    for (const SettingKey<>* key : allKeys) {
        if (name == QLatin1String(key->name)) {
            return *key;
        }
    }
    qFatal("unknown key");
}

// Gives an empty array when the file cannot be opened, which can never equal the non-empty content
// the unreachable test wrote.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test locations, so no run touches the user's real
    // settings folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void emptyStoreReadsDefaults_data();
    void emptyStoreReadsDefaults();
    void storedTextReads_data();
    void storedTextReads();
    void setStoresCompactTextAndNotifiesOthersLater();
    void unusableNoticeChangesNothing_data();
    void unusableNoticeChangesNothing();
    void sameTextSendsNoNotice();
    void resetIsNotAnnounced();
    void watchFollowsOwnWritesAndNotices();
    void updateAppliesFunctionToCurrentValue();
    void noticeForDestroyedStoreIsDropped();
    void valuesSurviveRestart();
    void newFileIsOwnerOnlyInCreatedFolder();
    void unreachableStoreReadsDefaultsAndLeavesFileAlone_data();
    void unreachableStoreReadsDefaultsAndLeavesFileAlone();
    void newestValueIsReadAtOnceBeforeItIsCommitted();
    void noticesShareTheWritersValueInOrder();
    void queuedWritesEndAsTheLastOne_data();
    void queuedWritesEndAsTheLastOne();
    void typedKeysReadByTheirRule_data();
    void typedKeysReadByTheirRule();
};

void TestSettingsStore::emptyStoreReadsDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The expected text lists members in the order the default was declared, so the dump must keep
    // insertion order.
    QTest::newRow("hotkeys")
        << "hotkeys"
        << R"({"play":"ctrl + space","reset":"ctrl + shift + r","forward":"ctrl + alt + down","backward":"ctrl + alt + up"})";
    QTest::newRow("fontSize") << "fontSize"
                              << "14";
    QTest::newRow("fontColor") << "fontColor"
                               << R"("#000000")";
    QTest::newRow("backgroundColor") << "backgroundColor"
                                     << R"("#FFFFFF")";
    QTest::newRow("backgroundAlpha") << "backgroundAlpha"
                                     << "0.5";
    QTest::newRow("speed") << "speed"
                           << "0.6";
    QTest::newRow("paletteMode") << "paletteMode"
                                 << R"("system")";
    QTest::newRow("debug") << "debug"
                           << "false";
    QTest::newRow("env") << "env"
                         << R"("prod")";
    QTest::newRow("token") << "token"
                           << "null";
    QTest::newRow("user") << "user"
                          << "null";
    QTest::newRow("note") << "note"
                          << "null";
    QTest::newRow("codeCountdown") << "codeCountdown"
                                   << "0";
}

void TestSettingsStore::emptyStoreReadsDefaults()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    TempSettings settings;
    QVERIFY(settings.database().isAvailable());
    auto store = settings.makeStore();
    // An unstored key reads its default, yet has() stays false: the default is never written to
    // the file.
    QCOMPARE(kavro::dumpJsonQ(store->get(keyNamed(key))), expected);
    QVERIFY(!store->has(keyNamed(key)));
}

// Text that fails to parse (including empty and truncated text) reads as the default with has()
// false. Any parsable text is kept even if its type differs from the default's, and a stored null
// counts as a value.
void TestSettingsStore::storedTextReads_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("hasValue");
    QTest::newRow("fontSize not JSON") << "fontSize"
                                       << "abc"
                                       << "14" << false;
    QTest::newRow("fontSize empty") << "fontSize"
                                    << ""
                                    << "14" << false;
    QTest::newRow("fontSize truncated") << "fontSize"
                                        << "[1,"
                                        << "14" << false;
    QTest::newRow("fontSize number") << "fontSize"
                                     << "20"
                                     << "20" << true;
    QTest::newRow("fontSize of another type kept") << "fontSize"
                                                   << R"("big")"
                                                   << R"("big")" << true;
    QTest::newRow("token null is a value") << "token"
                                           << "null"
                                           << "null" << true;
    QTest::newRow("token object") << "token"
                                  << R"({"token":"t1"})"
                                  << R"({"token":"t1"})" << true;
    QTest::newRow("fontColor with quotes") << "fontColor"
                                           << R"("#123abc")"
                                           << R"("#123abc")" << true;
    QTest::newRow("user non-ASCII") << "user"
                                    << R"({"nickname":"小明"})"
                                    << R"({"nickname":"小明"})" << true;
    QTest::newRow("note empty string") << "note"
                                       << R"("")"
                                       << R"("")" << true;
}

void TestSettingsStore::storedTextReads()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(bool, hasValue);
    TempSettings settings;
    // The raw text is stored before the store exists, so the store meets it as already present.
    settings.storeRaw(key.toStdString(), stored.toStdString());
    auto store = settings.makeStore();
    QCOMPARE(kavro::dumpJsonQ(store->get(keyNamed(key))), expected);
    QCOMPARE(store->has(keyNamed(key)), hasValue);
    // Reading never rewrites what is stored, not even a text that does not parse.
    QCOMPARE(QString::fromStdString(settings.database().read(key.toStdString()).value()), stored);
}

void TestSettingsStore::setStoresCompactTextAndNotifiesOthersLater()
{
    TempSettings settings;
    auto main = settings.makeStore();
    auto prompter = settings.makeStore();
    QSignalSpy mainSpy(main.get(), &SettingsStore::changed);
    QSignalSpy prompterSpy(prompter.get(), &SettingsStore::changed);

    main->set(fontColor, "#00ff00");
    main->set(user, Json { { "nickname", "小明" }, { "id", 7 } });
    QCOMPARE(main->get(fontColor), Json("#00ff00"));
    // Stored text is compact JSON: no spaces, and non-ASCII characters are kept as they are, as
    // the "user" row on the next line shows.
    QCOMPARE(settings.database().read("fontColor").value(), std::string(R"("#00ff00")"));
    QCOMPARE(settings.database().read("user").value(), std::string(R"({"nickname":"小明","id":7})"));
    // Notices are queued: nothing has reached the other window yet.
    QCOMPARE(prompter->get(fontColor), Json("#000000"));
    QCOMPARE(prompterSpy.count(), 0);

    QCoreApplication::processEvents();
    QCOMPARE(prompter->get(fontColor), Json("#00ff00"));
    QCOMPARE(prompter->get(user)["nickname"], Json("小明"));
    // One changed signal per key (fontColor and user), delivered only by processEvents.
    QCOMPARE(prompterSpy.count(), 2);
    // The writer heard only its own two changes, no notice of them.
    QCOMPARE(mainSpy.count(), 2);

    // And the other direction: the prompter's own write reaches the main window without a write back.
    prompter->set(speed, 0.3);
    QCoreApplication::processEvents();
    QCOMPARE(main->get(speed), Json(0.3));
    // The third signal is the prompter's speed notice; main's count would be higher had it
    // re-stored the value and heard of that too.
    QCOMPARE(mainSpy.count(), 3);
}

// Each text is one that parsing rejects.
void TestSettingsStore::unusableNoticeChangesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("not JSON") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("half an object") << R"({"play":)";
}

void TestSettingsStore::unusableNoticeChangesNothing()
{
    QFETCH(QString, text);
    TempSettings settings;
    auto main = settings.makeStore();
    auto prompter = settings.makeStore();
    main->set(fontSize, 20);
    QCoreApplication::processEvents();
    QSignalSpy spy(prompter.get(), &SettingsStore::changed);

    settings.storeRaw("fontSize", text.toStdString()); // announced to both stores
    QCoreApplication::processEvents();
    // A notice whose text does not parse leaves both stores' in-memory value at 20 rather than
    // falling back to the default.
    QCOMPARE(prompter->get(fontSize), Json(20));
    QCOMPARE(main->get(fontSize), Json(20));
    // The spy was made after the first processEvents, so only signals caused by the raw write are
    // counted.
    QCOMPARE(spy.count(), 0);
}

// Whether a notice goes out depends on the stored text changing, not on the writer's own in-memory
// value.
void TestSettingsStore::sameTextSendsNoNotice()
{
    TempSettings settings;
    auto main = settings.makeStore();
    auto prompter = settings.makeStore();

    prompter->set(fontSize, 30);
    QCoreApplication::processEvents();
    QCOMPARE(main->get(fontSize), Json(30));
    // Stored on the prompter's behalf: the prompter hears nothing and keeps 30, so its value and the
    // stored one differ.
    QVERIFY(settings.database().write(prompter.get(), "fontSize", "20"));
    QCoreApplication::processEvents();
    QCOMPARE(main->get(fontSize), Json(20));
    QCOMPARE(prompter->get(fontSize), Json(30));

    // false here means the text already equals what is stored, which is the precondition for the
    // set below.
    QVERIFY(!settings.database().write(nullptr, "fontSize", "20"));
    // main also holds 20 in memory, so nothing changes anywhere; the prompter keeping its stale 30
    // proves no notice went out.
    main->set(fontSize, 20); // the stored value is already 20: no notice
    QCoreApplication::processEvents();
    QCOMPARE(main->get(fontSize), Json(20));
    QCOMPARE(prompter->get(fontSize), Json(30));

    // 21 differs from the stored 20, so the notice reaches the prompter and replaces its stale 30.
    main->set(fontSize, 21); // a new value is announced
    QCoreApplication::processEvents();
    QCOMPARE(prompter->get(fontSize), Json(21));
}

// reset removes the key for the writer only; other stores keep the old value until they are made
// anew.
void TestSettingsStore::resetIsNotAnnounced()
{
    TempSettings settings;
    auto main = settings.makeStore();
    auto prompter = settings.makeStore();
    const Json custom = { { "play", "f5" }, { "reset", "f6" }, { "forward", "f7" }, { "backward", "f8" } };
    main->set(hotkeys, custom);
    QCoreApplication::processEvents();
    QCOMPARE(prompter->get(hotkeys), custom);

    main->reset(hotkeys);
    QCOMPARE(main->get(hotkeys), hotkeys.defaultValue);
    QVERIFY(!main->has(hotkeys));
    // reset deletes the row instead of storing the default's text.
    QVERIFY(!settings.database().read("hotkeys").has_value());
    QCoreApplication::processEvents();
    QCOMPARE(prompter->get(hotkeys), custom);
    // A later start reads the default.
    QCOMPARE(settings.makeStore()->get(hotkeys), hotkeys.defaultValue);
}

// The watcher is called synchronously for its own store's sets and resets, and on notices after
// processEvents. Another key never calls it, and destroying the context object ends the watch.
void TestSettingsStore::watchFollowsOwnWritesAndNotices()
{
    TempSettings settings;
    auto main = settings.makeStore();
    auto prompter = settings.makeStore();
    QList<Json> seen;
    auto context = std::make_unique<QObject>();
    main->watch(speed, context.get(), [&](const Json& value) { seen.append(value); });

    main->set(speed, 0.2);
    main->set(fontSize, 30); // another key: not seen
    main->reset(speed);
    prompter->set(speed, 0.9);
    // 0.2 and then 0.6 (the default, after reset) came at once; the prompter's 0.9 waits for the
    // event loop.
    QCOMPARE(seen.size(), 2); // the notice is not there yet
    QCoreApplication::processEvents();
    QCOMPARE(seen, (QList<Json> { Json(0.2), Json(0.6), Json(0.9) }));

    context.reset();
    main->set(speed, 0.4);
    QCOMPARE(seen.size(), 3);
}

// update reads the current value (the default 14 when nothing is stored), applies the function and
// stores the result: (14 + 2) × 10 = 160.
void TestSettingsStore::updateAppliesFunctionToCurrentValue()
{
    TempSettings settings;
    auto store = settings.makeStore();
    store->update(fontSize, [](const Json& v) { return v.get<int>() + 2; });
    store->update(fontSize, [](const Json& v) { return v.get<int>() * 10; });
    QCOMPARE(store->get(fontSize), Json(160));
    QCOMPARE(settings.database().read("fontSize").value(), std::string("160"));
}

void TestSettingsStore::noticeForDestroyedStoreIsDropped()
{
    TempSettings settings;
    auto main = settings.makeStore();
    auto prompter = settings.makeStore();
    main->set(speed, 0.1);
    // The queued notice still targets the destroyed store; delivering it must neither crash nor
    // affect main.
    prompter.reset(); // the prompter window closed before the notice arrived
    QCoreApplication::processEvents();
    QCOMPARE(main->get(speed), Json(0.1));
}

void TestSettingsStore::valuesSurviveRestart()
{
    TempSettings settings;
    const Json doc = { { "type", "doc" }, { "content", Json::array({ { { "type", "paragraph" } } }) } };
    {
        auto store = settings.makeStore();
        store->set(note, doc);
        store->set(token, nullptr);
        store->set(backgroundAlpha, 0.25);
        store->set(debug, true);
        store->reset(debug);
    }
    settings.reopen();
    auto store = settings.makeStore();
    QCOMPARE(store->get(note), doc);
    // A stored null survives the restart as a value, unlike debug, whose reset removed it.
    QVERIFY(store->has(token));
    QCOMPARE(store->get(token), Json(nullptr));
    QCOMPARE(store->get(backgroundAlpha), Json(0.25));
    QVERIFY(!store->has(debug));
}

// Neither folder in a/b exists beforehand, so opening the database must create both.
void TestSettingsStore::newFileIsOwnerOnlyInCreatedFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/settings.sqlite3"));
    SettingsDatabase database(path);
    QVERIFY(database.isAvailable());
    SettingsStore store(database);
    // A set is needed before checking the file: it is what makes the file and its -wal companion
    // exist.
    store.set(fontSize, 18);
    QVERIFY(QFile::exists(path));
#ifdef Q_OS_UNIX
    for (const QString& file : { path, path + QStringLiteral("-wal") }) {
        struct stat info { };
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        // Masking with 0777 keeps the permission bits only; 0600 is read and write for the owner
        // alone.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }
    struct stat folder { };
    QCOMPARE(::stat(QFile::encodeName(dir.filePath(QStringLiteral("a/b"))).constData(), &folder), 0);
    // 0700 gives only the owner access to the created folder.
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
#endif
}

void TestSettingsStore::unreachableStoreReadsDefaultsAndLeavesFileAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("SQLite header, corrupt body") << "corrupt";
    QTest::newRow("a folder in its place") << "folder";
    QTest::newRow("no read permission") << "unreadable";
}

void TestSettingsStore::unreachableStoreReadsDefaultsAndLeavesFileAlone()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.sqlite3"));
    QByteArray content;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        if (kind == QLatin1String("garbage")) {
            content = QByteArray("my diary, not a database\n").repeated(200);
        } else {
            // Two of the four kinds, "corrupt" and "unreadable", get this content. The 16 bytes
            // are the text plus its terminating NUL, the length of SQLite's header string,
            // followed by 8192 filler bytes.
            content = QByteArray("SQLite format 3", 16) + QByteArray(8192, '\x5a');
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (kind == QLatin1String("unreadable")) {
#ifdef Q_OS_UNIX
            // root ignores file mode bits, so the file would still be readable and the case would
            // prove nothing.
            if (::geteuid() == 0) {
                QSKIP("running as root: file modes do not stop root from reading");
            }
            // An empty permission set removes every read and write bit.
            QVERIFY(file.setPermissions(QFileDevice::Permissions()));
#else
            QSKIP("file modes are POSIX only");
#endif
        }
    }

    SettingsDatabase database(path);
    // Each kind must leave the database unavailable, with a non-empty reason in lastError.
    QVERIFY(!database.isAvailable());
    QVERIFY(!database.lastError().isEmpty());
    SettingsStore main(database);
    SettingsStore prompter(database);
    QCOMPARE(main.get(fontSize), Json(14));
    // The store keeps working in memory, and its notice still reaches the other store after
    // processEvents.
    main.set(fontSize, 22); // dropped by the store, still the window's value for this run
    QCOMPARE(main.get(fontSize), Json(22));
    QCoreApplication::processEvents();
    QCOMPARE(prompter.get(fontSize), Json(22));
    main.reset(fontSize);
    // flush reports success with nothing to write, and commits stays 0 because no write ever
    // reached a file.
    QVERIFY(database.flush());
    QCOMPARE(database.commits(), std::uint64_t(0));

    if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo(path).isDir());
    } else {
        if (kind == QLatin1String("unreadable")) {
            // Owner read and write are restored so that fileBytes can read the content back.
            QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        // The file must come out byte for byte as it was written.
        QCOMPARE(fileBytes(path), content);
    }
    // No -wal or -journal files may have been created beside it.
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    // Another start still finds the file untouched and unusable.
    SettingsDatabase again(path);
    // The untouched file is still rejected, and a fresh store again reads the default 14.
    QVERIFY(!again.isAvailable());
    QCOMPARE(SettingsStore(again).get(fontSize), Json(14));
}

void TestSettingsStore::newestValueIsReadAtOnceBeforeItIsCommitted()
{
    TempSettings settings;
    auto main = settings.makeStore();
    const Json doc = { { "type", "doc" }, { "text", std::string(200000, 'x') } };
    main->set(note, doc);
    main->set(fontSize, 31);
    // Not necessarily in the file yet, but every reader of the process sees it.
    QCOMPARE(settings.database().read("fontSize").value(), std::string("31"));
    QCOMPARE(settings.database().read("note").value(), kavro::dumpJson(doc));
    auto late = settings.makeStore(); // a window that opens now
    QCOMPARE(late->get(note), doc);
    QCOMPARE(late->get(fontSize), Json(31));
    // A store made after the write gets the very value the writer holds (sameAs), not a re-parsed
    // copy.
    QVERIFY(late->getShared(note).sameAs(main->getShared(note)));

    QVERIFY(settings.database().flush());
    // After the flush, at least one commit has reached the file, which the second connection then
    // reads.
    QVERIFY(settings.database().commits() >= 1);
    SettingsDatabase sideDoor(settings.path()); // a second connection reads the file itself
    QCOMPARE(sideDoor.read("fontSize").value(), std::string("31"));
    QCOMPARE(sideDoor.read("note").value(), kavro::dumpJson(doc));
}

void TestSettingsStore::noticesShareTheWritersValueInOrder()
{
    TempSettings settings;
    auto main = settings.makeStore();
    auto prompter = settings.makeStore();
    QList<Json> speeds;
    QObject context;
    prompter->watch(speed, &context, [&](const Json& value) { speeds.append(value); });

    // The tree is shared by identity, and the sameAs checks below depend on it being this exact
    // value.
    const kavro::SharedJson tree = Json { { "type", "doc" }, { "text", std::string(100000, 'y') } };
    main->setShared(note, tree);
    for (double value : { 0.1, 0.2, 0.3, 0.2 }) {
        main->set(speed, value);
    }
    QCoreApplication::processEvents();
    // Notices arrive in write order. The second 0.2 is still announced because the text stored
    // just before it was 0.3.
    QCOMPARE(speeds, (QList<Json> { Json(0.1), Json(0.2), Json(0.3), Json(0.2) }));
    // The receiving window holds the writer's value itself: nothing was encoded and parsed on the way.
    QVERIFY(prompter->getShared(note).sameAs(tree));
    QVERIFY(main->getShared(note).sameAs(tree));

    // An equal value built anew is no change, for the writer and for the others.
    QSignalSpy mainSpy(main.get(), &SettingsStore::changed);
    QSignalSpy prompterSpy(prompter.get(), &SettingsStore::changed);
    // An equal tree built anew compares equal by value, so neither store emits changed.
    main->set(note, Json { { "type", "doc" }, { "text", std::string(100000, 'y') } });
    QCoreApplication::processEvents();
    QCOMPARE(mainSpy.count(), 0);
    QCOMPARE(prompterSpy.count(), 0);
}

void TestSettingsStore::queuedWritesEndAsTheLastOne_data()
{
    // Operations on "fontSize" in quick succession, the text the file holds after a normal exit.
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QString>("stored"); // empty: the key is absent
    QTest::newRow("many sets") << QStringList { "1", "2", "3", "4", "5" } << "5";
    // The reset removes the key even though the earlier sets may still be waiting in a queue.
    QTest::newRow("set then reset") << QStringList { "1", "2", "reset" } << "";
    // The reset deletes the committed 1 and the following 7 is stored; the absent state in between
    // does not survive.
    QTest::newRow("reset then set") << QStringList { "1", "flush", "reset", "7" } << "7";
    QTest::newRow("set, flush, reset") << QStringList { "1", "flush", "reset" } << "";
    // 9 was committed, then 10 and 9 were queued; the file must end at 9, so the queued 10 must
    // not be what remains.
    QTest::newRow("back to the committed value") << QStringList { "9", "flush", "10", "9" } << "9";
}

void TestSettingsStore::queuedWritesEndAsTheLastOne()
{
    QFETCH(QStringList, operations);
    QFETCH(QString, stored);
    TempSettings settings;
    {
        auto store = settings.makeStore();
        for (const QString& operation : operations) {
            if (operation == QLatin1String("flush")) {
                QVERIFY(settings.database().flush());
            } else if (operation == QLatin1String("reset")) {
                store->reset(fontSize);
            } else {
                store->set(fontSize, operation.toInt());
            }
        }
    }
    // The store from the inner scope is already gone, so reopening leaves only what the database
    // committed.
    settings.reopen(); // closing the database commits what still waits
    const auto text = settings.database().read("fontSize");
    // An absent key maps to an empty QString to match the rows that expect "".
    QCOMPARE(text ? QString::fromStdString(*text) : QString(), stored);
}

// A typed key reads any stored value by its rule, within its bounds; what the store keeps is the text
// as written.
void TestSettingsStore::typedKeysReadByTheirRule_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<QString>("read"); // the value read, as JSON text ("none" for an empty optional)
    QTest::newRow("size: nothing stored is the default") << "size"
                                                         << ""
                                                         << "14";
    QTest::newRow("size: within the bounds") << "size"
                                             << "37"
                                             << "37";
    QTest::newRow("size: rounded") << "size"
                                   << "17.6"
                                   << "18";
    QTest::newRow("size: above the maximum") << "size"
                                             << "200"
                                             << "100";
    QTest::newRow("size: below the minimum") << "size"
                                             << "5"
                                             << "12";
    QTest::newRow("size: negative") << "size"
                                    << "-3"
                                    << "12";
    QTest::newRow("size: huge") << "size"
                                << "1e300"
                                << "100";
    QTest::newRow("size: text") << "size"
                                << R"("abc")"
                                << "14";
    QTest::newRow("size: null") << "size"
                                << "null"
                                << "14";
    QTest::newRow("size: unparsable") << "size"
                                      << "abc"
                                      << "14";
    QTest::newRow("speed: clamped up") << "speed"
                                       << "0"
                                       << "0.01";
    QTest::newRow("speed: within") << "speed"
                                   << "0.46"
                                   << "0.46";
    QTest::newRow("speed: object") << "speed"
                                   << "{}"
                                   << "0.6";
    QTest::newRow("flag: true") << "flag"
                                << "true"
                                << "true";
    QTest::newRow("flag: 1 is not true") << "flag"
                                         << "1"
                                         << "false";
    QTest::newRow("flag: text is not true") << "flag"
                                            << R"("true")"
                                            << "false";
    QTest::newRow("line: none by default") << "line"
                                           << ""
                                           << "none";
    QTest::newRow("line: clamped") << "line"
                                   << "3"
                                   << "1.0";
    QTest::newRow("line: text is none") << "line"
                                        << R"("0.5")"
                                        << "none";
    QTest::newRow("mode: own rule") << "mode"
                                    << R"("dark")"
                                    << "2";
    QTest::newRow("mode: anything else") << "mode"
                                         << "7"
                                         << "0";
}

void TestSettingsStore::typedKeysReadByTheirRule()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, read);
    // The value is read as a number, rounded and clamped to 12..100. For example, 17.6 reads 18,
    // 200 and 1e300 read 100, and 5 and -3 read 12; non-numbers read the default 14.
    static const kavro::SettingKey<int> size { "size", 14, kavro::readNumber<int>,
        kavro::SettingBounds<int> { 12, 100 } };
    // This key reads the same "speed" entry; a stored 0 is raised to the lower bound 0.01, and an
    // object falls back to 0.6.
    static const kavro::SettingKey<double> rate { "speed", 0.6, kavro::readNumber<double>,
        kavro::SettingBounds<double> { 0.01, 1.0 } };
    // Only a JSON true reads as true; the number 1 and the text "true" both read false.
    static const kavro::SettingKey<bool> flag { "flag", false, kavro::readFlag };
    // A null default gives an empty optional. A number is clamped to 0..1, so 3 reads 1.0, and a
    // text such as "0.5" reads as empty.
    static const kavro::SettingKey<std::optional<double>> line { "line", nullptr,
        kavro::readOptionalNumber<double>, kavro::SettingBounds<double> { 0.0, 1.0 } };
    // The custom rule gets the parsed value and the key; only the text "dark" maps to 2, and
    // anything else, such as 7, maps to 0.
    static const kavro::SettingKey<int> mode { "mode", "system",
        [](const Json& value, const kavro::SettingKey<int>&) { return value == Json("dark") ? 2 : 0; } };
    TempSettings settings;
    if (!stored.isEmpty()) {
        settings.storeRaw(key.toStdString(), stored.toStdString());
    }
    auto store = settings.makeStore();
    Json value;
    if (key == "size") {
        value = store->value(size);
        // fallback() gives the default in the key's own type, here the int 14.
        QCOMPARE(size.fallback(), 14);
    } else if (key == "speed") {
        value = store->value(rate);
    } else if (key == "flag") {
        value = store->value(flag);
    } else if (key == "line") {
        const auto fraction = store->value(line);
        // An empty optional is reported as the text "none" so one string column can cover it.
        value = fraction ? Json(*fraction) : Json("none");
    } else {
        value = store->value(mode);
    }
    // Strings are compared raw so "none" needs no quotes; other values are compared as dumped
    // JSON, so the clamped double must dump as "1.0".
    QCOMPARE(
        value.is_string() ? QString::fromStdString(value.get<std::string>()) : kavro::dumpJsonQ(value), read);
    // Reading never rewrites: the stored text stays as it was.
    if (!stored.isEmpty()) {
        // Even a clamped or replaced read leaves the text alone: a stored "200" stays "200" though
        // it reads as 100.
        QCOMPARE(
            settings.database().read(key.toStdString()), std::optional<std::string>(stored.toStdString()));
    }
}

// QTEST_GUILESS_MAIN supplies the QCoreApplication whose event loop delivers the queued notices.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "TestSettingsStore.moc"
