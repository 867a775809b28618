// The notes list on the offscreen platform, against an in-memory scripted server.
#include "NotesTestSupport.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NoteDocument.h"
#include "notes/NoteSettings.h"
#include "notes/NotesListModel.h"
#include "notes/widgets/DeleteNoteDialog.h"
#include "notes/widgets/NoteListItem.h"
#include "notes/widgets/NotesList.h"
#include "notes/widgets/NotesListView.h"
#include "notes/widgets/NotesNotices.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace kavro;

// QTest runs initTestCase once before the other slots. Each test builds its own ListRig, so no
// server, settings or widget state carries from one test to the next.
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
    void reselectingCurrentKeepsNewestText_data();
    void reselectingCurrentKeepsNewestText();
    void listBuiltAgainKeepsPagesAndScroll();
    void deleteDialogClosesOnClickOutside_data();
    void deleteDialogClosesOnClickOutside();
    void deletePressedTwiceSendsOneDeletion();
    void hoverDoesNotOutliveContextMenu();
    void hoverDoesNotMoveToAnotherEntryAfterDelete();
    void newNoteScrolledIntoView();
    void arrowKeysAndEnter_data();
    void arrowKeysAndEnter();
};

namespace {
// Notes held in memory, newest first, answering the four notes endpoints.
struct MemoryServer {
    // Newest first: add inserts at the front, so index 0 is the last note added and list_content
    // offsets count from the newest.
    std::vector<Json> notes;
    // Ids start at 1 and grow by one per add, so add_content can answer nextId - 1, the id just
    // given.
    int nextId = 1;
    // Set by tests to make del_content, or update_content for failUpdates, answer with HTTP 500
    // instead of succeeding.
    bool failDeletes = false;
    bool failUpdates = false;
    test::ScriptedRequests requests;

    // Routes every scripted request to answer. The lambda captures this, so a MemoryServer must
    // stay at its address once requests can be made.
    MemoryServer()
    {
        requests.answer = [this](const test::ScriptedRequests::Call& call) { return answer(call); };
    }
    void add(const QString& storage)
    {
        notes.insert(notes.begin(), Json { { "id", nextId++ }, { "content", storage.toStdString() } });
    }
    // Serves pages of up to 50 from offset for list_content, with the full total_count; e.g. 51
    // notes at offset 50 return one item. add_content stores the content at the front. del_content
    // removes notes whose id equals the first entry of ids. Every other endpoint, update_content
    // included, succeeds with code 0 unless failUpdates is set.
    Result<Json, HttpError> answer(const test::ScriptedRequests::Call& call)
    {
        if (call.endpoint == "list_content") {
            const auto offset = call.arguments.at("offset").get<std::size_t>();
            Json items = Json::array();
            // std::min keeps the page within the notes, so an offset at or past the end yields an
            // empty items array.
            for (std::size_t i = offset; i < std::min(notes.size(), offset + 50); ++i) {
                items.push_back(notes[i]);
            }
            return Result<Json, HttpError>::success(
                Json { { "code", 0 }, { "items", items }, { "total_count", notes.size() } });
        }
        if (call.endpoint == "add_content") {
            add(QString::fromStdString(call.arguments.at("content").get<std::string>()));
            return Result<Json, HttpError>::success(Json { { "code", 0 }, { "id", nextId - 1 } });
        }
        if (call.endpoint == "del_content") {
            if (failDeletes) {
                return test::failed(500);
            }
            const Json id = call.arguments.at("ids").at(0);
            std::erase_if(notes, [&](const Json& note) { return note.at("id") == id; });
            return Result<Json, HttpError>::success(Json { { "code", 0 } });
        }
        if (call.endpoint == "update_content" && failUpdates) {
            return test::failed(500);
        }
        return Result<Json, HttpError>::success(Json { { "code", 0 } });
    }
};

// Wires a virtual clock, temporary settings, the memory server, a NotesService, a CurrentNote with
// its autosave, and a NotesList in a window beside a QLineEdit. Members are initialised in
// declaration order, which lets service use server and clock, and lets autosave use current, store
// and service.
struct ListRig {
    test::VirtualClock clock;
    test::TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    MemoryServer server;
    std::vector<QString> notices;
    NotesService service { server.requests.function(), clock, nullptr, nullptr,
        [this](const NotesOutcome& outcome) { notices.push_back(noticeFor(outcome).text); } };
    CurrentNote current;
    NoteAutosave autosave { current, *store, service, clock };
    // prompterOpened counts calls of the list's open callback. currentWhenOpened captures the
    // current note at that moment, to show the note was already current when the prompter opened.
    int prompterOpened = 0;
    std::optional<CurrentNoteValue> currentWhenOpened;
    QWidget window;
    NotesList* list = nullptr;
    QLineEdit* field = nullptr;

    // Adds count notes oldest first, each titled with its number i. The list therefore shows them
    // from count down to 1.
    explicit ListRig(int count)
    {
        for (int i = 1; i <= count; ++i) {
            server.add(encodeStorageText(QStringLiteral("笔记%1").arg(i), kEmptyDocumentText));
        }
        // The layout is installed on window and addWidget reparents list and field into it, so
        // window owns and deletes both.
        auto* layout = new QVBoxLayout(&window);
        list = new NotesList(service, current, [this] {
            ++prompterOpened;
            currentWhenOpened = current.value();
        });
        field = new QLineEdit;
        layout->addWidget(list);
        layout->addWidget(field);
        // 260 px wide; emptyServerShowsEmptyState expects the list inside it to be 200 px.
        window.resize(260, 700);
    }
    // Shows the window and waits in two steps: first until the list has asked for data or the
    // cache already has pages, then up to 2000 ms until the cache holds a page. Returns false if
    // either wait times out.
    bool show()
    {
        window.show();
        return test::waitUntil([this] {
            return !service.cache().pages().empty() || server.requests.calls.size() > 0;
        }) && test::waitUntil([this] { return service.cache().hasPages(); }, 2000);
    }
    // entryCount counts loaded entries, not just those on screen: nextPageAppends expects 50 in a
    // window 700 px tall.
    int visibleItems() const { return list->entryCount(); }
};

// The list paints its entries instead of making a widget of each: this looks at one entry through
// the list's model, delegate and view, with the calls the tests made on the entry widgets.
struct Entry {
    // Every accessor asks the list's model, body or delegate about row. An Entry therefore tracks
    // a row, not a note: after a deletion or a new note, the same row may hold a different note.
    NotesList* list = nullptr;
    int row = -1;
    QString title() const { return list->model()->titleAt(row); }
    bool isSelected() const { return list->model()->isCurrentRow(row); }
    bool isUnreadable() const { return list->model()->isUnreadable(row); }
    bool isHovered() const { return list->body()->hoveredRow() == row; }
    bool hasKeyboardMark() const { return list->delegate()->markedRow() == row; }
    QSize size() const { return list->body()->entryRect(row).size(); }
    QRect rect() const { return QRect(QPoint(0, 0), size()); }
    QWidget* widget() const { return list->body()->viewport(); }
    // Turns a point local to the entry into viewport coordinates by adding the entry's top-left,
    // as mouse events sent to widget() need.
    QPoint toViewport(QPoint local) const { return list->body()->entryRect(row).topLeft() + local; }
    QPoint mapTo(const QWidget* target, QPoint local) const
    {
        return widget()->mapTo(target, toViewport(local));
    }
    QPoint mapToGlobal(QPoint local) const { return widget()->mapToGlobal(toViewport(local)); }
    // Returns itself so tests can write entry->title(), the same form they would use on a pointer.
    const Entry* operator->() const { return this; }
};

// A snapshot of rows 0 to entryCount - 1 at the time of the call; tests call it again after the
// list changes.
std::vector<Entry> itemsOf(NotesList* list)
{
    std::vector<Entry> out;
    for (int row = 0; row < list->entryCount(); ++row) {
        out.push_back(Entry { list, row });
    }
    return out;
}

// Clicks the centre of the entry's rectangle on the viewport.
void click(const Entry& entry)
{
    QTest::mouseClick(entry.widget(), Qt::LeftButton, {}, entry.toViewport(entry.rect().center()));
}

// A small encoded doc with a heading and a paragraph, used as edited content; stored and current
// content are compared against it.
Json sampleTree()
{
    return encodeTree(Node::make(NodeType::Doc,
        { Node::heading(1, { Node::makeText("标题") }),
            Node::make(NodeType::Paragraph, { Node::makeText("正文") }) }));
}
} // namespace

// Test mode makes QStandardPaths return test locations, so runs do not write into the user's real
// directories.
void TestNotesList::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

// With no notes, the empty label shows and there is no next-page button. Hiding and showing the
// window again must not fetch again, so list_content is called exactly once.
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

// 51 notes fill one page of 50 plus one. After the button fetches offset 50, the last entry is the
// oldest note, number 1, and the button hides because the total has been reached.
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
    QCOMPARE(itemsOf(rig.list).back()->title(), QStringLiteral("笔记1"));
}

// A note never edited stores the empty document text, and selecting it writes the JSON string ""
// to settings. A note holding a tree writes that same tree.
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
    // Selecting alone must send nothing: after 20000 ms of virtual time and drained events, the
    // request count is unchanged.
    const auto callsBefore = rig.server.requests.calls.size();
    click(itemsOf(rig.list).front());
    QVERIFY(!rig.current.isNone());
    QCOMPARE(rig.current.value()->title, QStringLiteral("甲"));
    // changed stays empty because selecting a note is not an edit.
    QVERIFY(!rig.current.value()->changed.has_value());
    QCOMPARE(dumpJsonQ(rig.store->get(settings::note)), expectedNote);
    QVERIFY(itemsOf(rig.list).front()->isSelected());
    rig.clock.advance(20000);
    test::drainEvents();
    QCOMPARE(rig.server.requests.calls.size(), callsBefore);
}

// A note whose document text is not JSON is listed with its title but cannot be selected. Clicking
// it leaves no current note and writes no settings. Clicking it while another note is current
// keeps that note current, and no update is sent.
void TestNotesList::unreadableEntryCannotBeSelected()
{
    ListRig rig(1);
    rig.server.add(encodeStorageText(QStringLiteral("坏"), QStringLiteral("{not json")));
    QVERIFY(rig.show());
    Entry broken = itemsOf(rig.list).front();
    QVERIFY(broken.isUnreadable());
    QCOMPARE(broken.title(), QStringLiteral("坏"));
    click(broken);
    QVERIFY(rig.current.isNone());
    QVERIFY(!rig.store->has(settings::note));
    // A readable note stays current when the broken one is clicked.
    click(itemsOf(rig.list).at(1));
    click(broken);
    QCOMPARE(rig.current.value()->title, QStringLiteral("笔记1"));
    QCOMPARE(rig.server.requests.count("update_content"), 0);
}

// The menu is placed at an offset from the requested point: (50, 80) gives (52, 74). Its first
// action hides the menu, makes row 1 current before the prompter callback runs, and writes the
// empty-document value "" to settings.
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

// Each press creates one note, so two presses grow the list from 2 to 4. The newest note goes
// first and is selected and current, with empty content.
void TestNotesList::createPutsNewNoteFirstAndSelectsIt()
{
    ListRig rig(2);
    QVERIFY(rig.show());
    rig.list->createButton()->click();
    rig.list->createButton()->click(); // every press creates one
    QVERIFY(test::waitUntil([&] { return rig.visibleItems() == 4; }));
    QCOMPARE(rig.server.requests.count("add_content"), 2);
    QCOMPARE(itemsOf(rig.list).front()->title(), QStringLiteral("未命名"));
    QVERIFY(itemsOf(rig.list).front()->isSelected());
    QCOMPARE(rig.current.value()->title, QStringLiteral("未命名"));
    QVERIFY(rig.current.value()->content == Json(""));
    QCOMPARE(rig.list->createButton()->toolTip(), QStringLiteral("新建"));
}

// A failing del_content keeps the dialog open with a failure notice and both entries. Pressing the
// same dialog's button again deletes the note and closes the dialog.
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
    QCOMPARE(rig.notices, std::vector<QString> { QStringLiteral("删除失败") });
    QVERIFY(rig.list->deleteDialog() && rig.list->deleteDialog()->isVisible());
    QCOMPARE(rig.visibleItems(), 2);
    // Trying again succeeds.
    rig.server.failDeletes = false;
    dialog->deleteButton()->click();
    QVERIFY(test::waitUntil([&] { return rig.visibleItems() == 1; }));
    // After success the dialog may be destroyed or only hidden; either passes.
    QVERIFY(!rig.list->deleteDialog() || !rig.list->deleteDialog()->isVisible());
    QCOMPARE(rig.notices.back(), QStringLiteral("删除成功"));
}

// Row 2 of three is the oldest note. Deleting row 0 leaves it current and moves it to row 1, and
// deleting row 1 then clears the current note.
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

// The title is HTML-escaped inside the dialog's bold markup, so a title with tags shows as plain
// text. Escape closes the dialog without sending a deletion.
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

// Meta+Backspace opens the delete dialog only when a note is current, focus is not in a text
// field, and no other modifier is held. Each refused case is checked before the one that works.
void TestNotesList::metaBackspaceOutsideTextFields()
{
    ListRig rig(2);
    QVERIFY(rig.show());
    QTest::keyClick(rig.list, Qt::Key_Backspace, Qt::MetaModifier);
    QVERIFY(!rig.list->deleteDialog()); // no current note
    rig.list->selectEntry(1);
    rig.field->setFocus();
    QTest::keyClick(rig.field, Qt::Key_Backspace, Qt::MetaModifier);
    QVERIFY(!rig.list->deleteDialog()); // focus in a text field
    rig.list->setFocus();
    QTest::keyClick(rig.list, Qt::Key_Backspace, Qt::MetaModifier | Qt::ShiftModifier);
    QVERIFY(!rig.list->deleteDialog()); // another modifier too
    QTest::keyClick(rig.list, Qt::Key_Backspace, Qt::MetaModifier);
    QVERIFY(rig.list->deleteDialog() && rig.list->deleteDialog()->isVisible());
    // Row 1 of two notes is the older one, so the dialog names it in bold.
    QVERIFY(rig.list->deleteDialog()->text().contains(QStringLiteral("<b>笔记1</b>")));
}

// Editing the current note renames its entry at once, while the other entries keep their titles.
void TestNotesList::currentTitleFollowsEditor()
{
    ListRig rig(2);
    QVERIFY(rig.show());
    rig.list->selectEntry(0);
    rig.current.edit(QStringLiteral("新标题"), sampleTree());
    QCOMPARE(itemsOf(rig.list).front()->title(), QStringLiteral("新标题"));
    QCOMPARE(itemsOf(rig.list).at(1)->title(), QStringLiteral("笔记1"));
}

// Reselects the current note by click or by the open action, each with the throttled save still
// waiting or after the first save failed.
void TestNotesList::reselectingCurrentKeepsNewestText_data()
{
    QTest::addColumn<bool>("viaOpen");
    QTest::addColumn<bool>("saveFails");
    QTest::newRow("click, save still waiting") << false << false;
    QTest::newRow("click after a failed save") << false << true;
    QTest::newRow("打开, save still waiting") << true << false;
    QTest::newRow("打开 after a failed save") << true << true;
}

void TestNotesList::reselectingCurrentKeepsNewestText()
{
    QFETCH(bool, viaOpen);
    QFETCH(bool, saveFails);
    ListRig rig(2);
    rig.server.failUpdates = saveFails;
    QVERIFY(rig.show());
    click(itemsOf(rig.list).front());
    rig.current.edit(QStringLiteral("第一稿"), sampleTree()); // saved at once (fails or not)
    rig.current.edit(QStringLiteral("第二稿"), sampleTree()); // waits in the throttle
    test::drainEvents();
    // changes counts valueChanged signals from here on. Reselecting the current note must emit
    // none and keep the edited title and content, not reload the listed version.
    int changes = 0;
    connect(&rig.current, &CurrentNote::valueChanged, &rig.current, [&] { ++changes; });
    if (viaOpen) {
        rig.list->openContextMenu(0, rig.list->mapToGlobal(QPoint(40, 20)));
        rig.list->contextMenu()->actions().at(0)->trigger();
        QCOMPARE(rig.prompterOpened, 1);
    } else {
        click(itemsOf(rig.list).front());
    }
    QCOMPARE(changes, 0);
    QCOMPARE(rig.current.value()->title, QStringLiteral("第二稿"));
    QVERIFY(rig.current.value()->content == sampleTree());
    QVERIFY(rig.store->get(settings::note) == sampleTree());
    QCOMPARE(itemsOf(rig.list).front()->title(), QStringLiteral("第二稿"));
    // The waiting save still goes out with the newest text.
    rig.clock.advance(5000);
    test::drainEvents();
    const auto& last = rig.server.requests.calls.back();
    QCOMPARE(last.endpoint, QStringLiteral("update_content"));
    QCOMPARE(decodeStorageText(QString::fromStdString(last.arguments.at("content").get<std::string>())).title,
        QStringLiteral("第二稿"));
    // Selecting another note and coming back brings the newest text too, saved or not.
    rig.server.failUpdates = true;
    rig.current.edit(QStringLiteral("第三稿"), sampleTree());
    click(itemsOf(rig.list).at(1));
    test::drainEvents();
    click(itemsOf(rig.list).front());
    QCOMPARE(rig.current.value()->title, QStringLiteral("第三稿"));
    QVERIFY(rig.current.value()->content == sampleTree());
}

// 70 notes take two pages. After scrolling to 600, the list is deleted and rebuilt over the same
// service and current note. The new list must show all 70 from the cache, hide the next-page
// button and restore the scroll value. It must also send no list_content beyond the two already
// made.
void TestNotesList::listBuiltAgainKeepsPagesAndScroll()
{
    ListRig rig(70);
    rig.window.resize(260, 400);
    QVERIFY(rig.show());
    rig.list->nextPageButton()->click();
    QVERIFY(test::waitUntil([&] { return rig.visibleItems() == 70; }));
    QScrollBar* bar = rig.list->body()->verticalScrollBar();
    QVERIFY(test::waitUntil([&] { return bar->maximum() > 600; }));
    bar->setValue(600);
    // The main view's route changes and comes back: a new list for the same view's services.
    delete rig.list;
    rig.list = new NotesList(rig.service, rig.current, {});
    static_cast<QVBoxLayout*>(rig.window.layout())->insertWidget(0, rig.list);
    rig.list->show();
    QCOMPARE(rig.visibleItems(), 70);
    QVERIFY(!rig.list->nextPageButton()->isVisible());
    QScrollBar* again = rig.list->body()->verticalScrollBar();
    QVERIFY(test::waitUntil([&] { return again->value() == 600; }, 3000));
    test::drainEvents();
    QCOMPARE(rig.server.requests.count("list_content"), 2);
    QCOMPARE(rig.service.cache().pages().size(), std::size_t(2));
}

void TestNotesList::deleteDialogClosesOnClickOutside_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("on the list") << "list";
    QTest::newRow("on a text field") << "field";
    QTest::newRow("beside the card") << "corner";
}

// A press anywhere outside the dialog's card closes it without deleting. The press is consumed, so
// an entry under it is not selected. The default point is 3 px in from the window's bottom-left
// corner.
void TestNotesList::deleteDialogClosesOnClickOutside()
{
    QFETCH(QString, where);
    ListRig rig(2);
    rig.window.resize(900, 600);
    QVERIFY(rig.show());
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    rig.list->openDeleteDialog(0);
    QPointer<DeleteNoteDialog> dialog = rig.list->deleteDialog();
    QVERIFY(dialog && dialog->isVisible());
    QPoint at(3, rig.window.height() - 3);
    if (where == QLatin1String("list")) {
        at = itemsOf(rig.list).at(1)->mapTo(&rig.window, QPoint(20, 10));
    } else if (where == QLatin1String("field")) {
        at = rig.field->mapTo(&rig.window, QPoint(10, 5));
    }
    // Through the window, as the pointer would: whatever lies on top there gets the press.
    QTest::mouseClick(rig.window.windowHandle(), Qt::LeftButton, {}, at);
    test::drainEvents();
    // QPointer turns null if the dialog was deleted, so both a deleted and a hidden dialog pass.
    QVERIFY(!dialog || !dialog->isVisible());
    QCOMPARE(rig.server.requests.count("del_content"), 0);
    QVERIFY(rig.current.isNone()); // the press did not reach the entry underneath either
}

// A second press while the first deletion is underway must not send another del_content: exactly
// one request and one success notice.
void TestNotesList::deletePressedTwiceSendsOneDeletion()
{
    ListRig rig(3);
    QVERIFY(rig.show());
    rig.list->openDeleteDialog(1);
    QPushButton* button = rig.list->deleteDialog()->deleteButton();
    button->click();
    button->click();
    QVERIFY(test::waitUntil([&] { return rig.visibleItems() == 2; }));
    test::drainEvents();
    QCOMPARE(rig.server.requests.count("del_content"), 1);
    QCOMPARE(rig.notices, std::vector<QString> { QStringLiteral("删除成功") });
    QVERIFY(!rig.list->deleteDialog() || !rig.list->deleteDialog()->isVisible());
}

namespace {
// The centre of widget in window coordinates, for events sent through the window handle.
QPoint centreIn(QWidget* widget, QWidget* window)
{
    return widget->mapTo(window, widget->rect().center());
}

// Counts rows the body reports as hovered; zero means no hover mark is left on any row.
int hoveredCount(NotesList* list)
{
    int n = 0;
    for (const Entry& item : itemsOf(list)) {
        n += item.isHovered() ? 1 : 0;
    }
    return n;
}
} // namespace

// An enter event marks row 1 as hovered. The cursor then moves far away while the context menu is
// open. Once the menu closes, the hover must clear within 2000 ms and leave no row hovered.
void TestNotesList::hoverDoesNotOutliveContextMenu()
{
    ListRig rig(3);
    rig.window.resize(900, 600);
    QVERIFY(rig.show());
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    Entry item = itemsOf(rig.list).at(1);
    // The pointer enters the entry.
    const QPointF inside = item.rect().center();
    QEnterEvent enter(item.toViewport(inside.toPoint()), item.mapTo(&rig.window, inside.toPoint()),
        item.mapToGlobal(inside.toPoint()));
    QCoreApplication::sendEvent(item.widget(), &enter);
    QVERIFY(item.isHovered());
    rig.list->openContextMenu(1, item.mapToGlobal(item.rect().center()));
    QVERIFY(rig.list->contextMenu()->isVisible());
    // The pointer leaves for the far side of the window while the menu holds it, and the menu closes.
    QCursor::setPos(rig.window.mapToGlobal(QPoint(800, 500)));
    rig.list->contextMenu()->close();
    test::drainEvents();
    QVERIFY(test::waitUntil([&] { return !item.isHovered(); }, 2000));
    QCOMPARE(hoveredCount(rig.list), 0);
}

// After row 0 is deleted, the rows shift up while the pointer rests on the dialog's button. No row
// may become hovered as a result.
void TestNotesList::hoverDoesNotMoveToAnotherEntryAfterDelete()
{
    ListRig rig(3);
    rig.window.resize(900, 600);
    QVERIFY(rig.show());
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    Entry item = itemsOf(rig.list).at(0);
    QCursor::setPos(item.mapToGlobal(item.rect().center()));
    QVERIFY(test::waitUntil([&] { return item.isHovered(); }, 2000));
    rig.list->openDeleteDialog(0);
    // The pointer goes to "删除", far from the list, and presses it.
    QPushButton* button = rig.list->deleteDialog()->deleteButton();
    const QPoint onButton = centreIn(button, &rig.window);
    QCursor::setPos(rig.window.mapToGlobal(onButton));
    QTest::mouseMove(rig.window.windowHandle(), onButton);
    QTest::mouseClick(rig.window.windowHandle(), Qt::LeftButton, {}, onButton);
    QVERIFY(test::waitUntil([&] { return rig.visibleItems() == 2; }));
    test::drainEvents();
    QCOMPARE(rig.server.requests.count("del_content"), 1);
    QCOMPARE(hoveredCount(rig.list), 0);
}

// Scrolled to the bottom of the first page, creating a note must scroll so the new first entry
// lies fully inside the viewport. The list holds 51 because only the first page of 50 was loaded,
// plus the new note.
void TestNotesList::newNoteScrolledIntoView()
{
    ListRig rig(60);
    rig.window.resize(260, 400);
    QVERIFY(rig.show());
    QScrollBar* bar = rig.list->body()->verticalScrollBar();
    QVERIFY(test::waitUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    rig.list->createButton()->click();
    QVERIFY(test::waitUntil([&] { return rig.visibleItems() == 51 && !rig.current.isNone(); }));
    test::drainEvents();
    Entry first = itemsOf(rig.list).front();
    QVERIFY(first.isSelected());
    const QRect inViewport(first.mapTo(rig.list->body()->viewport(), QPoint(0, 0)), first.size());
    QVERIFY2(rig.list->body()->viewport()->rect().contains(inViewport),
        qPrintable(QStringLiteral("entry at y=%1").arg(inViewport.y())));
}

// Five notes are listed newest first, so row 0 is note 5 and row 4 is note 1. Arrows, Home and End
// move the keyboard mark only; Return or keypad Enter makes the marked row current. E.g. clicking
// row 1 (note 4) then DDR marks row 3 and makes note 2 current.
void TestNotesList::arrowKeysAndEnter_data()
{
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("keys"); // D down, U up, H home, E end, R return, N enter (keypad)
    QTest::addColumn<int>("keyboardRow");
    QTest::addColumn<QString>("currentTitle");
    QTest::newRow("down twice, no enter: the selection moves, the note stays") << 1 << "DD" << 3 << "笔记4";
    QTest::newRow("down twice and enter") << 1 << "DDR" << 3 << "笔记2";
    QTest::newRow("up and keypad enter") << 1 << "UN" << 0 << "笔记5";
    QTest::newRow("down past the end stops at the last") << 3 << "DDDR" << 4 << "笔记1";
    QTest::newRow("up past the top stops at the first") << 0 << "UUR" << 0 << "笔记5";
    QTest::newRow("end then home") << 2 << "EHR" << 0 << "笔记5";
}

void TestNotesList::arrowKeysAndEnter()
{
    QFETCH(int, clicked);
    QFETCH(QString, keys);
    QFETCH(int, keyboardRow);
    QFETCH(QString, currentTitle);
    ListRig rig(5);
    QVERIFY(rig.show());
    click(itemsOf(rig.list).at(clicked));
    // Clicking an entry gives the list focus, which the key presses below depend on.
    QVERIFY(rig.list->hasFocus());
    for (const QChar key : keys) {
        const Qt::Key k = key == 'D' ? Qt::Key_Down
            : key == 'U'             ? Qt::Key_Up
            : key == 'H'             ? Qt::Key_Home
            : key == 'E'             ? Qt::Key_End
            : key == 'R'             ? Qt::Key_Return
                                     : Qt::Key_Enter;
        // Qt::Key_Enter is the keypad key, so it is sent with KeypadModifier, as a real keypad
        // press would carry.
        QTest::keyClick(rig.list, k, k == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QCOMPARE(rig.list->keyboardRow(), keyboardRow);
    QVERIFY(itemsOf(rig.list).at(keyboardRow)->hasKeyboardMark());
    QCOMPARE(rig.current.value()->title, currentTitle);
}

// QTEST_MAIN supplies main, and the moc include provides the meta-object code for TestNotesList.
QTEST_MAIN(TestNotesList)
#include "TestNotesList.moc"
