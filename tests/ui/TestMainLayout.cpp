// The main layout: sidebar, notes list and editor area, with notes from kavro-server. When
// KAVRO_SCREENSHOT_DIR is set the layout with 60 notes is saved there in both schemes.
#include "account/ApiClient.h"
#include "host/SettingsStore.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NoteDocument.h"
#include "notes/NotesListModel.h"
#include "notes/NotesService.h"
#include "notes/widgets/DeleteNoteDialog.h"
#include "notes/widgets/EditorTextView.h"
#include "notes/widgets/FloatingToolbar.h"
#include "notes/widgets/NoteEditor.h"
#include "notes/widgets/NotesList.h"
#include "notes/widgets/NotesNotices.h"
#include "server/ServerProcess.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"
#include "ui/widgets/MainLayout.h"
#include "ui/widgets/Sidebar.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace kavro;

// Qt Test runs these private slots in declaration order, with initTestCase once before the others;
// it starts the one server that every signedIn call talks to.
class TestMainLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sidebarButtons();
    void avatarFallbackAndTooltip();
    void placeholderAndEditor();
    void screenshots();

private:
    // Returns nullptr as soon as any request fails, so each caller checks the result with QVERIFY
    // before building a rig on it.
    std::unique_ptr<ApiClient> signedIn(int notes);
    // Started once for the whole run; its base URL fills both entries of ApiServers in signedIn.
    test::ServerProcess m_server;
    // Bumped by each signedIn call, so every sign-in in a run uses a phone number not used before.
    int m_phone = 0;
};

namespace {
// Keeps pumping events until the condition holds, and returns false once the deadline passes so a
// QVERIFY fails instead of hanging; a condition that already holds returns true without processing
// any event.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Each pass is bounded to 20 ms, so the condition and the deadline are checked again at
        // least that often.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Turns the callback-based request into a blocking call by spinning the event loop until the reply
// lands in the optional.
Result<Json, HttpError> call(ApiClient& client, const QString& endpoint, const Json& args)
{
    std::optional<Result<Json, HttpError>> result;
    client.request(endpoint, args, nullptr, [&](Result<Json, HttpError> r) { result.emplace(std::move(r)); });
    waitUntil([&] { return result.has_value(); });
    // If no reply came within waitUntil's 15 s default, a failure with a default-constructed
    // HttpError stands in for it.
    return result ? *result : Result<Json, HttpError>::failure(HttpError {});
}

// Builds the real MainLayout on a NotesService for the given request function, a virtual clock and
// throwaway settings. It records the settings pages asked for, the URLs opened and the text of
// every notice instead of acting on them.
struct LayoutRig {
    test::VirtualClock clock;
    test::TempSettings settings;
    // Initialised from settings, which is declared above it and so built first.
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    std::unique_ptr<NotesService> service;
    // Declared before autosave and layout, which take references to it.
    CurrentNote current;
    std::unique_ptr<NoteAutosave> autosave;
    QStringList settingsPages;
    QList<QUrl> opened;
    std::unique_ptr<MainLayout> layout;
    std::vector<QString> notices;

    explicit LayoutRig(ApiRequest request)
    {
        // Built in the constructor body because the outcome callback captures this and appends
        // each outcome's notice text to notices.
        service = std::make_unique<NotesService>(std::move(request), clock, nullptr, nullptr,
            [this](const NotesOutcome& outcome) { notices.push_back(noticeFor(outcome).text); });
        autosave = std::make_unique<NoteAutosave>(current, *store, *service, clock);
        // Stands in for opening a settings page and opening a URL: each call is only appended to
        // settingsPages or opened.
        layout = std::make_unique<MainLayout>(MainLayoutServices { *store, *service, current,
            [this](const QString& page) { settingsPages << page; }, {},
            [this](const QUrl& url) { opened << url; }, &clock, {} });
        layout->resize(960, 640);
    }
    ~LayoutRig()
    {
        // Layout first, then autosave, both before the service, current note and store they were
        // given references to.
        layout.reset();
        autosave.reset();
    }
};
} // namespace

void TestMainLayout::initTestCase()
{
    // Makes QStandardPaths use test locations, so nothing lands in the real user folders.
    QStandardPaths::setTestModeEnabled(true);
    // On failure the server's output becomes the message.
    QVERIFY2(m_server.start(), qPrintable(m_server.output()));
}

std::unique_ptr<ApiClient> TestMainLayout::signedIn(int notes)
{
    auto client = std::make_unique<ApiClient>(ApiServers { m_server.baseUrl(), m_server.baseUrl() }, nullptr);
    const QString phone = QStringLiteral("137%1").arg(10000000 + ++m_phone);
    Json args { { "phone", phone.toStdString() } };
    // The code is read back from the test server through smsCode and sent with the same phone to
    // sms_login.
    if (!call(*client, "get_sms_code", args).ok()) {
        return nullptr;
    }
    args["code"] = m_server.smsCode(phone).toStdString();
    auto login = call(*client, "sms_login", args);
    if (!login.ok()) {
        return nullptr;
    }
    // The token from the login reply is set on the client, so later calls on it carry it.
    client->setToken(QString::fromStdString(login.value().at("token").get<std::string>()));
    const QStringList titles { QStringLiteral("直播开场白"), QStringLiteral("第三课：函数与闭包"),
        QStringLiteral("产品发布会讲稿（终版）"), QStringLiteral("周会汇报"),
        QStringLiteral("一个非常非常长的标题，长到在列表里放不下，需要用省略号截断") };
    // Note i gets the title at index i % 5 followed by i. For example, i = 1 uses the second title
    // with " 1", and i = 5 wraps to the first title with " 5".
    for (int i = 1; i <= notes; ++i) {
        const QString title = QStringLiteral("%1 %2").arg(titles[i % titles.size()]).arg(i);
        const Json tree = encodeTree(Node::make(NodeType::Doc,
            { Node::heading(1, { Node::makeText(title) }),
                Node::make(NodeType::Paragraph,
                    { Node::makeText(QStringLiteral("大家好，欢迎来到今天的直播。")) }) }));
        // Each note's stored text encodes its title together with the JSON dump of a
        // heading-and-paragraph tree.
        Json note { { "content", encodeStorageText(title, dumpJsonQ(tree)).toStdString() } };
        if (!call(*client, "add_content", note).ok()) {
            return nullptr;
        }
    }
    return client;
}

void TestMainLayout::sidebarButtons()
{
    // With no notes the list ends empty, which is checked last.
    auto client = signedIn(0);
    QVERIFY(client);
    LayoutRig rig(apiRequestFor(*client));
    rig.layout->show();
    Sidebar* sidebar = rig.layout->sidebar();
    QCOMPARE(sidebar->width(), 48);
    QCOMPARE(sidebar->avatarButton()->size(), QSize(44, 44));
    QCOMPARE(sidebar->helpButton()->toolTip(), QStringLiteral("帮助"));
    QCOMPARE(sidebar->settingsButton()->toolTip(), QStringLiteral("设置"));
    // The three buttons sit together at the bottom.
    QVERIFY(sidebar->avatarButton()->y() > rig.layout->height() / 2);
    sidebar->avatarButton()->click();
    sidebar->settingsButton()->click();
    // Clicks are recorded in order: the avatar asks for "profile", the gear for "basic".
    QCOMPARE(rig.settingsPages, (QStringList { QStringLiteral("profile"), QStringLiteral("basic") }));
    sidebar->helpButton()->click();
    QCOMPARE(rig.opened.size(), 1);
    QVERIFY(rig.opened.front().isValid());
    // The empty label is only checked once the first page of notes has reached the cache.
    QVERIFY(waitUntil([&] { return rig.service->cache().hasPages(); }));
    QVERIFY(rig.layout->notesList()->emptyLabel()->isVisible());
}

void TestMainLayout::avatarFallbackAndTooltip()
{
    test::VirtualClock clock;
    // This request function never calls back, so nothing reaches a server. Here the sidebar
    // depends only on the store.
    LayoutRig rig([](const QString&, const Json&, QObject*, Callback<Json, HttpError>) {});
    Sidebar* sidebar = rig.layout->sidebar();
    QVERIFY(sidebar->showsGenericFigure());
    QCOMPARE(sidebar->avatarButton()->toolTip(), QString());
    // The nickname in the "user" setting becomes the tooltip at once, with no event processing in
    // between.
    rig.store->set(SettingKey { "user", nullptr }, Json { { "nickname", "小明" } });
    QCOMPARE(sidebar->avatarButton()->toolTip(), QStringLiteral("小明"));
    QVERIFY(sidebar->showsGenericFigure());
    // A picture that cannot be loaded keeps the figure.
    rig.store->set(SettingKey { "user", nullptr },
        Json { { "nickname", "小明" },
            { "avatar_url", (m_server.baseUrl() + "/no-such-picture.png").toStdString() } });
    // Gives the failing picture download time to finish before the figure is checked again.
    QTest::qWait(300);
    QVERIFY(sidebar->showsGenericFigure());
}

void TestMainLayout::placeholderAndEditor()
{
    auto client = signedIn(3);
    QVERIFY(client);
    LayoutRig rig(apiRequestFor(*client));
    rig.layout->show();
    QVERIFY(rig.layout->showsPlaceholder());
    QCOMPARE(rig.layout->placeholder()->text(), QStringLiteral("请选择"));
    QVERIFY(waitUntil([&] { return rig.layout->notesList()->entryCount() == 3; }));
    // Selecting an entry replaces the placeholder synchronously; only the editor's readiness is
    // waited for.
    rig.layout->notesList()->selectEntry(0);
    QVERIFY(!rig.layout->showsPlaceholder());
    NoteEditor* editor = rig.layout->editor();
    QVERIFY(editor);
    QVERIFY(waitUntil([&] { return editor->isReady(); }));
    QVERIFY(editor->textView()->toPlainText().contains(QStringLiteral("大家好")));
    QVERIFY(editor->textView()->isEditable());
    // Typing at the end of the title line: the header and the list entry follow each keystroke, and
    // the first keystroke reaches the server at once.
    const QString title = rig.current.value()->title;
    editor->textView()->setFocus();
    // The heading's text starts at position 1, so 1 + title length is the end of the title line.
    // For a four-character title, that is position 5.
    editor->editor().setSelection(Selection::cursor(1 + title.size()));
    QTest::keyClicks(editor->textView(), QStringLiteral("!"));
    const QString edited = title + QLatin1Char('!');
    // The header and the model's title already show the edit straight after the key click, with no
    // waiting.
    QCOMPARE(editor->titleLabel()->text(), edited);
    QCOMPARE(rig.layout->notesList()->model()->titleAt(0), edited);
    const Json id = rig.current.value()->id;
    QVERIFY(waitUntil([&] {
        // Polls the first 50 stored notes until the one with this id has the edited title. The
        // three notes of this account fit in one page.
        const auto page = call(*client, "list_content", Json { { "limit", 50 }, { "offset", 0 } });
        if (!page.ok()) {
            return false;
        }
        for (const Json& item : page.value().at("items")) {
            if (item.at("id") == id) {
                return decodeStorageText(QString::fromStdString(item.at("content").get<std::string>())).title
                    == edited;
            }
        }
        return false;
    }));
    // Deleting the current note brings the placeholder back.
    rig.layout->notesList()->openDeleteDialog(0);
    rig.layout->notesList()->deleteDialog()->deleteButton()->click();
    // Both conditions are waited for, since the removal and the list update arrive through the
    // service.
    QVERIFY(waitUntil([&] { return rig.layout->showsPlaceholder(); }));
    QVERIFY(waitUntil([&] { return rig.layout->notesList()->entryCount() == 2; }));
}

void TestMainLayout::screenshots()
{
    const QString folder = qEnvironmentVariable("KAVRO_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        QSKIP("KAVRO_SCREENSHOT_DIR not set");
    }
    // Sixty notes are stored, but the list is expected to hold exactly 50 after loading.
    auto client = signedIn(60);
    QVERIFY(client);
    LayoutRig rig(apiRequestFor(*client));
    rig.store->set(SettingKey { "user", nullptr }, Json { { "nickname", "小明" } });
    rig.layout->show();
    QVERIFY(waitUntil([&] { return rig.layout->notesList()->entryCount() == 50; }));
    rig.layout->notesList()->selectEntry(2);
    // The editor with a heading, a list, a quote and a code block, a word selected and the toolbar up.
    NoteEditor* editor = rig.layout->editor();
    QVERIFY(waitUntil([&] { return editor && editor->isReady(); }));
    editor->textView()->setFocus();
    // Size minus one puts the cursor at the end of the last paragraph, where the pasted HTML goes.
    const int paragraphEnd = editor->editor().model().size() - 1;
    editor->editor().setSelection(Selection::cursor(paragraphEnd));
    const QString html = QStringLiteral(
        "<h2>第一部分：开场</h2><p>先问候观众，再用<b>一句话</b>说明今天的主题。</p>"
        "<ol><li>介绍自己</li><li>说明课程安排</li></ol><ul><li>准备好演示环境</li><li>打开录屏软件</li></ul>"
        "<blockquote><p>提词器的内容不会出现在录制画面里。</p></blockquote>"
        "<pre>function greet(name) {\n  return `你好，${name}`;\n}</pre><p>结束语：感谢收看。</p>");
    editor->editor().paste({ { QStringLiteral("text/html"), html.toUtf8() } });
    // A four-position range ending eight positions before the end of the model. For a model of
    // size 300, the range is 288 to 292.
    const int word = editor->editor().model().size() - 8;
    editor->editor().setSelection(Selection::text(word - 4, word));
    // Moves the virtual clock 400 ms so the floating toolbar has come up for the selection.
    rig.clock.advance(400);
    QVERIFY(editor->toolbar()->isShowing());
    QDir().mkpath(folder);
    // Dark first, then light. Each pass sets the palette and the scheme, waits 200 ms for
    // repainting, then saves the grab.
    for (const auto& [scheme, name] : { std::pair { ColorScheme::Dark, "main-dark.png" },
             std::pair { ColorScheme::Light, "main-light.png" } }) {
        QPalette palette = paletteFor(scheme);
        rig.layout->setPalette(palette);
        rig.layout->setColorScheme(scheme);
        QTest::qWait(200);
        QVERIFY(rig.layout->grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
    }
}

QTEST_MAIN(TestMainLayout)
#include "TestMainLayout.moc"
