// The autosave lays edits over the notes cache coalesced: the first edit and every title change at
// once, a burst of body edits at most every kCacheFollowMs, and a held-back edit always before a save
// goes out, before another note becomes current and when the autosave is flushed. The "note" entry
// (what the prompter shows) follows every edit at once regardless.
#include "NotesTestSupport.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NoteDocument.h"
#include "notes/NoteSettings.h"
#include "notes/NotesService.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QtTest>

using namespace kavro;
using kavro::test::VirtualClock;

namespace {

Json treeOf(const QString& body)
{
    return encodeTree(Node::make(NodeType::Doc,
        { Node::heading(1, { Node::makeText(QStringLiteral("题")) }),
            Node::make(NodeType::Paragraph, { Node::makeText(body) }) }));
}

Json pageOf(std::initializer_list<int> ids)
{
    Json items = Json::array();
    for (int id : ids) {
        items.push_back(Json { { "id", id },
            { "content", encodeStorageText(QStringLiteral("t%1").arg(id), "\"\"").toStdString() } });
    }
    return Json { { "code", 0 }, { "total_count", items.size() }, { "items", items } };
}

struct Rig {
    VirtualClock clock;
    test::HeldRequests server;
    test::TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    NotesService service { server.function(), clock, nullptr, nullptr, {} };
    CurrentNote current;
    std::unique_ptr<NoteAutosave> autosave = std::make_unique<NoteAutosave>(current, *store, service, clock);

    Rig()
    {
        service.loadNotes();
        server.answer(0, test::ok(pageOf({ 1, 2 })));
        current.select(1, "t1", "");
    }
    Json cachedContent(int id) const { return service.cache().entry(id)->at("content"); }
    std::size_t saves() const
    {
        std::size_t n = 0;
        for (const auto& call : server.calls) {
            n += call.endpoint == QLatin1String("update_content") ? 1 : 0;
        }
        return n;
    }
};

} // namespace

class TestNoteAutosaveCache : public QObject {
    Q_OBJECT
private slots:
    void burstIsHeldBackButPrompterFollowsEveryEdit();
    void heldBackEditGoesOverAtOnceWhen_data();
    void heldBackEditGoesOverAtOnceWhen();
};

void TestNoteAutosaveCache::burstIsHeldBackButPrompterFollowsEveryEdit()
{
    Rig rig;
    rig.current.edit("题", treeOf("a")); // the first edit goes over at once
    QCOMPARE(rig.cachedContent(1), Json(dumpJson(treeOf("a"))));
    rig.clock.advance(100);
    rig.current.edit("题", treeOf("ab"));
    rig.clock.advance(100);
    rig.current.edit("题", treeOf("abc"));
    // Held back in the cache, but the prompter's entry has every keystroke.
    QCOMPARE(rig.cachedContent(1), Json(dumpJson(treeOf("a"))));
    QCOMPARE(rig.store->get(settings::note), treeOf("abc"));

    rig.clock.advance(NoteAutosave::kCacheFollowMs - 200); // the interval since the first edit
    QCOMPARE(rig.cachedContent(1), Json(dumpJson(treeOf("abc"))));
    // Nothing more held: a quiet interval changes nothing, the next edit goes over at once again.
    rig.clock.advance(2 * NoteAutosave::kCacheFollowMs);
    QCOMPARE(rig.cachedContent(1), Json(dumpJson(treeOf("abc"))));
    rig.current.edit("题", treeOf("abcd"));
    rig.clock.advance(1);
    QCOMPARE(rig.cachedContent(1), Json(dumpJson(treeOf("abcd"))));
}

void TestNoteAutosaveCache::heldBackEditGoesOverAtOnceWhen_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("the title changes") << "title";
    QTest::newRow("another note becomes current") << "select";
    QTest::newRow("no note is current") << "clear";
    QTest::newRow("the autosave is flushed") << "flush";
    QTest::newRow("the autosave ends with its view") << "destroy";
    QTest::newRow("the throttle sends a save") << "save";
}

void TestNoteAutosaveCache::heldBackEditGoesOverAtOnceWhen()
{
    QFETCH(QString, trigger);
    Rig rig;
    rig.current.edit("题", treeOf("a"));
    rig.clock.advance(10);
    rig.current.edit("题", treeOf("ab")); // held back
    QCOMPARE(rig.cachedContent(1), Json(dumpJson(treeOf("a"))));
    const std::size_t savesBefore = rig.saves();

    Json expectedTitle = "题";
    if (trigger == QLatin1String("title")) {
        rig.current.edit("新题", treeOf("abc"));
        expectedTitle = "新题";
    } else if (trigger == QLatin1String("select")) {
        rig.current.select(2, "t2", "");
    } else if (trigger == QLatin1String("clear")) {
        rig.current.clear();
    } else if (trigger == QLatin1String("flush")) {
        rig.autosave->flush();
    } else if (trigger == QLatin1String("destroy")) {
        rig.autosave.reset();
    } else {
        // The throttle's trailing save comes 5,000 ms after the leading one, while the user types on
        // every 70 ms and the cache interval (restarted by a title change at 255 ms) is halfway: the
        // cache must show the edit being saved at the very moment the request goes out.
        for (const std::size_t open : rig.server.unanswered()) {
            rig.server.answer(open, test::ok());
        }
        rig.clock.advance(245);
        rig.current.edit("新", treeOf("ab"));
        QString body = QStringLiteral("ab");
        for (int elapsed = 5; rig.saves() == savesBefore && elapsed < 6000; elapsed += 5) {
            rig.clock.advance(5);
            if (rig.saves() == savesBefore && elapsed % 70 == 0) {
                body += QLatin1Char('c');
                rig.current.edit("新", treeOf(body));
            }
        }
        QCOMPARE(rig.saves(), savesBefore + 1);
        QCOMPARE(rig.clock.monotonicMs(),
            SaveThrottle::kIntervalMs); // the cache interval ran at 4,755 ms, next at 5,255
        QCOMPARE(rig.cachedContent(1), Json(dumpJson(treeOf(body))));
        return;
    }
    const Json expected = trigger == QLatin1String("title") ? treeOf("abc") : treeOf("ab");
    QCOMPARE(rig.cachedContent(1), Json(dumpJson(expected)));
    QCOMPARE(rig.service.cache().entry(1)->at("title"), expectedTitle);
}

QTEST_GUILESS_MAIN(TestNoteAutosaveCache)
#include "TestNoteAutosaveCache.moc"
