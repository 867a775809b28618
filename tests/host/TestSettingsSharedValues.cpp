// Values built block by block (a long note's next version sharing its unchanged blocks with the one
// before): they must read, dump, compare and be stored exactly like the same value held whole, travel to
// the other windows as themselves, and name the value they were made from only when it really is that
// value.
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"
#include "support/TempSettings.h"

#include <QSignalSpy>
#include <QtTest>

using kavro::Json;
using kavro::SettingKey;
using kavro::SettingsStore;
using kavro::SharedJson;
using kavro::test::TempSettings;

Q_DECLARE_METATYPE(kavro::Json)

namespace {

const SettingKey note { "note", nullptr };

Json paragraph(const std::string& text)
{
    return Json { { "type", "paragraph" },
        { "content", Json::array({ { { "type", "text" }, { "text", text } } }) } };
}

Json docShell()
{
    return Json { { "type", "doc" }, { "content", Json::array() } };
}

Json wholeDoc(const std::vector<std::string>& texts)
{
    Json doc = docShell();
    for (const std::string& text : texts) {
        doc["content"].push_back(paragraph(text));
    }
    return doc;
}

SharedJson::Block block(const std::string& text)
{
    return std::make_shared<const Json>(paragraph(text));
}

SharedJson builtDoc(const std::vector<std::string>& texts)
{
    std::vector<SharedJson::Block> blocks;
    for (const std::string& text : texts) {
        blocks.push_back(block(text));
    }
    return SharedJson::fromBlocks(docShell(), std::move(blocks));
}

// How a test value is held: "built" block by block, or "whole".
SharedJson valueFrom(const QString& form, const std::vector<std::string>& texts)
{
    return form == QLatin1String("built") ? builtDoc(texts) : SharedJson(wholeDoc(texts));
}

std::vector<std::string> texts(const QString& list)
{
    std::vector<std::string> out;
    for (const QString& text : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        out.push_back(text.toStdString());
    }
    return out;
}

} // namespace

class TestSettingsSharedValues : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void builtValueReadsAndDumpsAsTheWhole_data();
    void builtValueReadsAndDumpsAsTheWhole();
    void equalityIgnoresHowValuesAreHeld_data();
    void equalityIgnoresHowValuesAreHeld();
    void editNamesOnlyItsOwnBase();
    void builtValueTravelsAsItselfAndIsStoredWhole();
};

void TestSettingsSharedValues::builtValueReadsAndDumpsAsTheWhole_data()
{
    QTest::addColumn<Json>("shell");
    QTest::addColumn<QString>("blocks");
    QTest::newRow("two paragraphs") << docShell() << "a,b";
    QTest::newRow("one block") << docShell() << "only";
    QTest::newRow("no blocks") << docShell() << "";
    QTest::newRow("escapes and Chinese") << docShell() << "\"q\"\\\n\t,中文";
    QTest::newRow("members after the content")
        << Json { { "type", "doc" }, { "content", Json::array() }, { "x", { { "y", 1 } } } } << "a";
    QTest::newRow("members before the content")
        << Json { { "type", "doc" }, { "attrs", { { "k", "v" } } }, { "content", Json::array() } } << "a,b";
}

void TestSettingsSharedValues::builtValueReadsAndDumpsAsTheWhole()
{
    QFETCH(Json, shell);
    QFETCH(QString, blocks);
    Json whole = shell;
    std::vector<SharedJson::Block> parts;
    for (const std::string& text : texts(blocks)) {
        whole["content"].push_back(paragraph(text));
        parts.push_back(block(text));
    }
    const SharedJson built = SharedJson::fromBlocks(shell, parts);
    QVERIFY(built.blocks());
    QCOMPARE(built.blocks()->size(), parts.size());
    // Dumped without being put together, then read whole: both as the whole value gives them.
    QCOMPARE(QString::fromStdString(built.dump()), QString::fromStdString(kavro::dumpJson(whole)));
    QCOMPARE(built.get(), whole);
    QCOMPARE(QString::fromStdString(built.dump()), QString::fromStdString(kavro::dumpJson(whole)));
    QVERIFY(!SharedJson(whole).blocks());
}

void TestSettingsSharedValues::equalityIgnoresHowValuesAreHeld_data()
{
    QTest::addColumn<QString>("leftForm");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("rightForm");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("equal");
    for (const char* l : { "built", "whole" }) {
        for (const char* r : { "built", "whole" }) {
            const QString forms = QStringLiteral("%1/%2 ").arg(QLatin1String(l), QLatin1String(r));
            QTest::newRow(qPrintable(forms + "same blocks")) << l << "a,b,c" << r << "a,b,c" << true;
            QTest::newRow(qPrintable(forms + "one block differs")) << l << "a,b,c" << r << "a,x,c" << false;
            QTest::newRow(qPrintable(forms + "one block more")) << l << "a,b" << r << "a,b,c" << false;
            QTest::newRow(qPrintable(forms + "no blocks")) << l << "" << r << "" << true;
        }
    }
}

void TestSettingsSharedValues::equalityIgnoresHowValuesAreHeld()
{
    QFETCH(QString, leftForm);
    QFETCH(QString, left);
    QFETCH(QString, rightForm);
    QFETCH(QString, right);
    QFETCH(bool, equal);
    const SharedJson a = valueFrom(leftForm, texts(left));
    const SharedJson b = valueFrom(rightForm, texts(right));
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a == b.get(), equal);
    QCOMPARE(a.get() == b.get(), equal);
}

void TestSettingsSharedValues::editNamesOnlyItsOwnBase()
{
    const SharedJson first = builtDoc({ "a", "b", "c" });
    std::vector<SharedJson::Block> blocks = *first.blocks();
    blocks[1] = block("B");
    blocks.insert(blocks.begin() + 2, block("new"));
    const SharedJson::Edit edit { 1, 1, 2 };
    const SharedJson second = SharedJson::fromBlocks(docShell(), blocks, &first, edit);
    QCOMPARE(second.get(), wholeDoc({ "a", "B", "new", "c" }));
    // The unchanged blocks are the first value's own.
    QCOMPARE(second.blocks()->front(), first.blocks()->front());
    QCOMPARE(second.blocks()->back(), first.blocks()->back());

    const auto named = second.editFrom(first);
    QVERIFY(named.has_value());
    QCOMPARE(named->from, edit.from);
    QCOMPARE(named->oldCount, edit.oldCount);
    QCOMPARE(named->newCount, edit.newCount);
    const SharedJson copyOfFirst = first;
    QVERIFY(second.editFrom(copyOfFirst).has_value()); // a copy is the same value
    // An equal value that is not the base, the value itself, and a value that says nothing: no edit.
    QVERIFY(!second.editFrom(builtDoc({ "a", "b", "c" })).has_value());
    QVERIFY(!second.editFrom(SharedJson(first.get())).has_value());
    QVERIFY(!second.editFrom(second).has_value());
    QVERIFY(!first.editFrom(second).has_value());
    QVERIFY(!SharedJson::fromBlocks(docShell(), blocks, &first).editFrom(first).has_value());

    // The base is not kept alive by the value made from it, and nothing made later passes for it.
    std::optional<SharedJson> base = builtDoc({ "x" });
    const SharedJson third
        = SharedJson::fromBlocks(docShell(), { block("y") }, &*base, SharedJson::Edit { 0, 1, 1 });
    const std::weak_ptr<const Json> baseBlock = base->blocks()->front();
    base.reset();
    QVERIFY(baseBlock.expired());
    for (int i = 0; i < 20; ++i) {
        QVERIFY(!third.editFrom(builtDoc({ "x" })).has_value());
    }
    QCOMPARE(third.get(), wholeDoc({ "y" }));
}

void TestSettingsSharedValues::builtValueTravelsAsItselfAndIsStoredWhole()
{
    TempSettings settings;
    const SharedJson first = builtDoc({ "title", "body" });
    std::vector<SharedJson::Block> blocks = *first.blocks();
    blocks[1] = block("body edited");
    const SharedJson second
        = SharedJson::fromBlocks(docShell(), blocks, &first, SharedJson::Edit { 1, 1, 1 });
    {
        auto main = settings.makeStore();
        auto prompter = settings.makeStore();
        std::vector<SharedJson> seen;
        QObject context;
        prompter->watchShared(note, &context, [&](const SharedJson& value) { seen.push_back(value); });
        main->setShared(note, first);
        main->setShared(note, second);
        // The same tree built again, block by block: not a change, so nobody hears of it.
        main->setShared(note, builtDoc({ "title", "body edited" }));
        QCoreApplication::processEvents();
        QCOMPARE(seen.size(), std::size_t(2));
        QVERIFY(seen[0].sameAs(first));
        QVERIFY(seen[1].sameAs(second));
        QVERIFY(seen[1].editFrom(seen[0]).has_value());
        QVERIFY(prompter->getShared(note).sameAs(second));
        // A value held whole that equals the built one is no change either.
        QSignalSpy spy(prompter.get(), &SettingsStore::changed);
        main->set(note, wholeDoc({ "title", "body edited" }));
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
    }
    settings.reopen();
    const auto text = settings.database().read("note");
    QVERIFY(text.has_value());
    QCOMPARE(QString::fromStdString(*text),
        QString::fromStdString(kavro::dumpJson(wholeDoc({ "title", "body edited" }))));
    QCOMPARE(settings.makeStore()->get(note), wholeDoc({ "title", "body edited" }));
}

QTEST_GUILESS_MAIN(TestSettingsSharedValues)
#include "TestSettingsSharedValues.moc"
