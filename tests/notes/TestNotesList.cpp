// The notes list on the offscreen platform, against an in-memory scripted server.
#include "NotesTestSupport.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NoteDocument.h"
#include "notes/NoteSettings.h"
#include "notes/widgets/DeleteNoteDialog.h"
#include "notes/widgets/NoteListItem.h"
#include "notes/widgets/NotesList.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace kavro;

class TestNotesList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void emptyServerShowsEmptyState();
    void nextPageAppends();
    void selectingWritesNoteAndSendsNothing_data();
    void selectingWritesNoteAndSendsNothing();
    void unreadableEntryCannotBeSelected();
    void openMakesCurrentAndOpensPrompter();
    void createPutsNewNoteFirstAndSelectsIt();
    void failedDeleteKeepsDialogOpen();
    void deletingCurrentNoteClearsIt();
    void deleteDialogTextAndFocus();
    void metaBackspaceOutsideTextFields();
    void currentTitleFollowsEditor();
};

namespace {
// Notes held in memory, newest first, answering the four notes endpoints.
struct MemoryServer {
    std::vector<Json> notes;
    int nextId = 1;
    bool failDeletes = false;
    test::ScriptedRequests requests;

    MemoryServer()
    {
        requests.answer = [this](const test::ScriptedRequests::Call& call) { return answer(call); };
    }
    void add(const QString& storage)
    {
        notes.insert(notes.begin(), Json{{"id", nextId++}, {"content", storage.toStdString()}});
    }
    Result<Json, HttpError> answer(const test::ScriptedRequests::Call& call)
    {
        if (call.endpoint == "list_content") {
            const auto offset = call.arguments.at("offset").get<std::size_t>();
            Json items = Json::array();
            for (std::size_t i = offset; i < std::min(notes.size(), offset + 50); ++i) {
                items.push_back(notes[i]);
            }
            return Result<Json, HttpError>::success(
                Json{{"code", 0}, {"items", items}, {"total_count", notes.size()}});
        }
        if (call.endpoint == "add_content") {
            add(QString::fromStdString(call.arguments.at("content").get<std::string>()));
            return Result<Json, HttpError>::success(Json{{"code", 0}, {"id", nextId - 1}});
        }
        if (call.endpoint == "del_content") {
            if (failDeletes) {
                return test::failed(500);
            }
            const Json id = call.arguments.at("ids").at(0);
            std::erase_if(notes, [&](const Json& note) { return note.at("id") == id; });
            return Result<Json, HttpError>::success(Json{{"code", 0}});
        }
        return Result<Json, HttpError>::success(Json{{"code", 0}});
    }
};

struct ListRig {
    test::VirtualClock clock;
    test::TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    MemoryServer server;
    std::vector<QString> notices;
    NotesService service{server.requests.function(), clock, nullptr, nullptr,
                         [this](const QString& text, ToastStyle) { notices.push_back(text); }};
    CurrentNote current;
    NoteAutosave autosave{current, *store, service, clock};
    int prompterOpened = 0;
    std::optional<CurrentNoteValue> currentWhenOpened;
    QWidget window;
    NotesList* list = nullptr;
    QLineEdit* field = nullptr;

    explicit ListRig(int count)
    {
        for (int i = 1; i <= count; ++i) {
            server.add(encodeStorageText(QStringLiteral("笔记%1").arg(i), kEmptyDocumentText));
        }
        auto* layout = new QVBoxLayout(&window);
        list = new NotesList(service, current, [this] {
            ++prompterOpened;
            currentWhenOpened = current.value();
        });
        field = new QLineEdit;
        layout->addWidget(list);
        layout->addWidget(field);
        window.resize(260, 700);
    }
    bool show()
    {
        window.show();
        return test::waitUntil([this] { return !service.cache().pages().empty() || server.requests.calls.size() > 0; })
               && test::waitUntil([this] { return service.cache().hasPages(); }, 2000);
    }
    int visibleItems() const { return static_cast<int>(list->items().size()); }
};

Json sampleTree()
{
    return encodeTree(Node::make(NodeType::Doc, {Node::heading(1, {Node::makeText("标题")}),
                                                 Node::make(NodeType::Paragraph, {Node::makeText("正文")})}));
}
} // namespace

void TestNotesList::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestNotesList::emptyServerShowsEmptyState()
{
    ListRig rig(0);
    QVERIFY(rig.show());
    QCOMPARE(rig.visibleItems(), 0);
    QVERIFY(rig.list->emptyLabel()->isVisible());
    QCOMPARE(rig.list->emptyLabel()->text(), QStringLiteral("没有内容"));
    QVERIFY(!rig.list->nextPageButton()->isVisible());
    QCOMPARE(rig.list->width(), 200);
    // Later showings use the cache.
    rig.window.hide();
    rig.window.show();
    test::drainEvents();
    QCOMPARE(rig.server.requests.count("list_content"), 1);
}

void TestNotesList::nextPageAppends()
{
    ListRig rig(51);
    QVERIFY(rig.show());
    QCOMPARE(rig.visibleItems(), 50);
    QVERIFY(rig.list->nextPageButton()->isVisible());
    QVERIFY(!rig.list->emptyLabel()->isVisible());
    rig.list->nextPageButton()->click();
    QVERIFY(test::waitUntil([&] { return rig.visibleItems() == 51; }));
    QVERIFY(!rig.list->nextPageButton()->isVisible());
    QCOMPARE(rig.list->items().back()->title(), QStringLiteral("笔记1"));
}

void TestNotesList::selectingWritesNoteAndSendsNothing_data()
{
    QTest::addColumn<QString>("documentText");
    QTest::addColumn<QString>("expectedNote");
    QTest::newRow("never edited") << kEmptyDocumentText << QStringLiteral("\"\"");
    QTest::newRow("a tree") << dumpJsonQ(sampleTree()) << dumpJsonQ(sampleTree());
}

void TestNotesList::selectingWritesNoteAndSendsNothing()
{
    QFETCH(QString, documentText);
    QFETCH(QString, expectedNote);
    ListRig rig(0);
    rig.server.add(encodeStorageText(QStringLiteral("甲"), documentText));
    QVERIFY(rig.show());
    const auto callsBefore = rig.server.requests.calls.size();
    QTest::mouseClick(rig.list->items().front(), Qt::LeftButton);
    QVERIFY(!rig.current.isNone());
    QCOMPARE(rig.current.value()->title, QStringLiteral("甲"));
    QVERIFY(!rig.current.value()->changed.has_value());
    QCOMPARE(dumpJsonQ(rig.store->get(settings::note)), expectedNote);
    QVERIFY(rig.list->items().front()->isSelected());
    rig.clock.advance(20000);
    test::drainEvents();
    QCOMPARE(rig.server.requests.calls.size(), callsBefore);
}

void TestNotesList::unreadableEntryCannotBeSelected()
{
    ListRig rig(1);
    rig.server.add(encodeStorageText(QStringLiteral("坏"), QStringLiteral("{not json")));
    QVERIFY(rig.show());
    NoteListItem* broken = rig.list->items().front();
    QVERIFY(broken->isUnreadable());
    QCOMPARE(broken->title(), QStringLiteral("坏"));
    QTest::mouseClick(broken, Qt::LeftButton);
    QVERIFY(rig.current.isNone());
    QVERIFY(!rig.store->has(settings::note));
    // A readable note stays current when the broken one is clicked.
    QTest::mouseClick(rig.list->items().at(1), Qt::LeftButton);
    QTest::mouseClick(broken, Qt::LeftButton);
    QCOMPARE(rig.current.value()->title, QStringLiteral("笔记1"));
    QCOMPARE(rig.server.requests.count("update_content"), 0);
}

void TestNotesList::openMakesCurrentAndOpensPrompter()
{
    ListRig rig(3);
    QVERIFY(rig.show());
    rig.list->openContextMenu(1, rig.list->mapToGlobal(QPoint(50, 80)));
    QMenu* menu = rig.list->contextMenu();
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), rig.list->mapToGlobal(QPoint(52, 74)));
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("打开"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("删除"));
    menu->actions().at(0)->trigger();
    QVERIFY(!menu->isVisible());
    QCOMPARE(rig.prompterOpened, 1);
    QVERIFY(rig.currentWhenOpened.has_value());
    QCOMPARE(rig.currentWhenOpened->title, QStringLiteral("笔记2"));
    QVERIFY(rig.store->get(settings::note) == Json(""));
}

void TestNotesList::createPutsNewNoteFirstAndSelectsIt()
{
    ListRig rig(2);
    QVERIFY(rig.show());
    rig.list->createButton()->click();
    rig.list->createButton()->click();   // every press creates one
    QVERIFY(test::waitUntil([&] { return rig.visibleItems() == 4; }));
    QCOMPARE(rig.server.requests.count("add_content"), 2);
    QCOMPARE(rig.list->items().front()->title(), QStringLiteral("未命名"));
    QVERIFY(rig.list->items().front()->isSelected());
    QCOMPARE(rig.current.value()->title, QStringLiteral("未命名"));
    QVERIFY(rig.current.value()->content == Json(""));
    QCOMPARE(rig.list->createButton()->toolTip(), QStringLiteral("新建"));
}

void TestNotesList::failedDeleteKeepsDialogOpen()
{
    ListRig rig(2);
    QVERIFY(rig.show());
    rig.server.failDeletes = true;
    rig.list->openDeleteDialog(0);
    DeleteNoteDialog* dialog = rig.list->deleteDialog();
    QVERIFY(dialog && dialog->isVisible());
    dialog->deleteButton()->click();
    QVERIFY(test::waitUntil([&] { return !rig.notices.empty(); }));
    QCOMPARE(rig.notices, std::vector<QString>{QStringLiteral("删除失败")});
    QVERIFY(rig.list->deleteDialog() && rig.list->deleteDialog()->isVisible());
    QCOMPARE(rig.visibleItems(), 2);
    // Trying again succeeds.
    rig.server.failDeletes = false;
    dialog->deleteButton()->click();
    QVERIFY(test::waitUntil([&] { return rig.visibleItems() == 1; }));
    QVERIFY(!rig.list->deleteDialog() || !rig.list->deleteDialog()->isVisible());
    QCOMPARE(rig.notices.back(), QStringLiteral("删除成功"));
}

void TestNotesList::deletingCurrentNoteClearsIt()
{
    ListRig rig(3);
    QVERIFY(rig.show());
    rig.list->selectEntry(2);
    // Deleting another note leaves the selection as it was.
    rig.list->openDeleteDialog(0);
    rig.list->deleteDialog()->deleteButton()->click();
    QVERIFY(test::waitUntil([&] { return rig.visibleItems() == 2; }));
    QCOMPARE(rig.current.value()->title, QStringLiteral("笔记1"));
    rig.list->openDeleteDialog(1);
    rig.list->deleteDialog()->deleteButton()->click();
    QVERIFY(test::waitUntil([&] { return rig.current.isNone(); }));
    QVERIFY(test::waitUntil([&] { return rig.visibleItems() == 1; }));
}

void TestNotesList::deleteDialogTextAndFocus()
{
    ListRig rig(1);
    rig.server.add(encodeStorageText(QStringLiteral("<b>x</b>"), kEmptyDocumentText));
    QVERIFY(rig.show());
    rig.list->openDeleteDialog(0);
    DeleteNoteDialog* dialog = rig.list->deleteDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("删除？"));
    QCOMPARE(dialog->text(), QStringLiteral("确认要删除 <b>&lt;b&gt;x&lt;/b&gt;</b> 吗？删除后无法恢复"));
    // The dialog's focus child (the offscreen platform does not activate windows).
    QCOMPARE(dialog->focusWidget(), static_cast<QWidget*>(dialog->deleteButton()));
    QVERIFY(dialog->deleteButton()->isDefault());
    QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("再想想"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(rig.server.requests.count("del_content"), 0);
}

void TestNotesList::metaBackspaceOutsideTextFields()
{
    ListRig rig(2);
    QVERIFY(rig.show());
    QTest::keyClick(rig.list, Qt::Key_Backspace, Qt::MetaModifier);
    QVERIFY(!rig.list->deleteDialog());   // no current note
    rig.list->selectEntry(1);
    rig.field->setFocus();
    QTest::keyClick(rig.field, Qt::Key_Backspace, Qt::MetaModifier);
    QVERIFY(!rig.list->deleteDialog());   // focus in a text field
    rig.list->setFocus();
    QTest::keyClick(rig.list, Qt::Key_Backspace, Qt::MetaModifier | Qt::ShiftModifier);
    QVERIFY(!rig.list->deleteDialog());   // another modifier too
    QTest::keyClick(rig.list, Qt::Key_Backspace, Qt::MetaModifier);
    QVERIFY(rig.list->deleteDialog() && rig.list->deleteDialog()->isVisible());
    QVERIFY(rig.list->deleteDialog()->text().contains(QStringLiteral("<b>笔记1</b>")));
}

void TestNotesList::currentTitleFollowsEditor()
{
    ListRig rig(2);
    QVERIFY(rig.show());
    rig.list->selectEntry(0);
    rig.current.edit(QStringLiteral("新标题"), sampleTree());
    QCOMPARE(rig.list->items().front()->title(), QStringLiteral("新标题"));
    QCOMPARE(rig.list->items().at(1)->title(), QStringLiteral("笔记1"));
}

QTEST_MAIN(TestNotesList)
#include "TestNotesList.moc"
