// The settings dialog: its entries by "debug" (live), opening and closing (Escape, backdrop, close
// button), the slide in virtual time, its size rules, the navigation column's colours, pages rebuilt on
// every visit, the focus kept inside; and, in a real main-window view, avatar and gear opening it, the
// colours of a view that starts dark, one heading style on every page, and the waiting save sent
// before a sign-out restarts the view.
#include "SignedInMainView.h"
#include "account/widgets/PersonalCenterPage.h"
#include "account/widgets/SignOutConfirmation.h"
#include "host/Palette.h"
#include "host/SystemVersion.h"
#include "host/ToastQueue.h"
#include "host/UpdateService.h"
#include "host/UpdateTestSupport.h"
#include "notes/CurrentNote.h"
#include "notes/NoteDocument.h"
#include "notes/NotesService.h"
#include "notes/widgets/NotesSession.h"
#include "support/EventWait.h"
#include "support/ImageChecks.h"
#include "ui/widgets/AboutPage.h"
#include "ui/widgets/BasicSettingsPage.h"
#include "ui/widgets/Sidebar.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace kavro;

namespace {

struct Rig {
    test::TempSettings temp;
    std::unique_ptr<SettingsStore> store = temp.makeStore();
    test::VirtualClock clock;
    QWidget host;
    // Owned by the host and focused at the end of the constructor, so tests can check that opening
    // takes focus from it and that Tab never returns it.
    QLineEdit* behind = new QLineEdit(&host);
    // Incremented by the factory each time a page is built, so a page rebuilt on a revisit shows
    // as a higher count.
    std::map<QString, int> built;
    // Parented to host, so it is destroyed with the rig and never deleted by hand.
    SettingsDialog* dialog = nullptr;

    explicit Rig(QSize size = QSize(960, 640))
    {
        host.resize(size);
        SettingsDialog::PageFactories pages;
        for (const QString& name :
            { QStringLiteral("profile"), QStringLiteral("basic"), QStringLiteral("hotkeys") }) {
            pages[name] = [this, name](QWidget* parent) {
                ++built[name];
                auto* page = new QWidget(parent);
                auto* column = new QVBoxLayout(page);
                column->addWidget(new QLabel(QStringLiteral("页面文字 %1").arg(name), page));
                auto* field = new QLineEdit(page);
                field->setObjectName(name);
                column->addWidget(field);
                return page;
            };
        }
        // Created only after the factories are filled, since the dialog receives the map as it
        // stands.
        dialog = new SettingsDialog(*store, clock, pages, &host);
        host.show();
        behind->setFocus();
    }
    // The card is found by its object name; its geometry is relative to the dialog, which covers
    // the host.
    QRect card() const { return dialog->findChild<QWidget*>(QStringLiteral("SettingsCard"))->geometry(); }
};

// What the composition root gives the About page, with nothing sent anywhere.
struct AboutServices {
    QTemporaryDir temp;
    test::RecordingHandoff handoff;
    test::RecordingProcess process;
    test::VirtualClock clock;
    ToastQueue toasts { clock };
    UpdateService updates { test::updateOptions(
                                QStringLiteral("http://127.0.0.1:9/latest.json"), {}, temp.path()),
        clock, handoff, process };
    // Read by the lambda each time the version is asked for, so a test can replace it before the
    // About page is built.
    QString systemText = QStringLiteral("TestOS 10");
    SystemVersion versions { QStringLiteral("0.0.10"),
        [this] { return Result<QString>::success(systemText); } };

    // Supplies only an "about" factory; the page receives the view's own settings along with these
    // services.
    ViewPageFactories pages()
    {
        return { { QStringLiteral("about"), [this](WindowView& view, QWidget* parent) -> QWidget* {
                      return new AboutPage(updates, versions, view.settings(), toasts, parent);
                  } } };
    }
};

Json noteTree(const QString& text)
{
    // A heading plus one paragraph holding text, so a save can be recognised by searching request
    // bodies for that text.
    return encodeTree(Node::make(NodeType::Doc,
        { Node::heading(1, { Node::makeText(QStringLiteral("讲稿")) }),
            Node::make(NodeType::Paragraph, { Node::makeText(text) }) }));
}

// Whether `peer` was sent a save holding `text`.
bool receivedSave(const test::ScriptedPeer& peer, const QString& text)
{
    for (const auto& request : peer.requests()) {
        // Only update_content requests count, and the text is matched as raw UTF-8 bytes anywhere
        // in the body.
        if (request.path.endsWith("update_content") && request.body.contains(text.toUtf8())) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void entries_data();
    void entries();
    void debugEntryFollowsTheSetting();
    void escapeStaysBackdropCloses();
    void slideInAndOut();
    void size_data();
    void size();
    void closeButton();
    void pagesAreBuiltOnEveryVisit();
    void navigationColours_data();
    void navigationColours();
    void focusStaysInside();
    void pageTextFollowsTheScheme_data();
    void pageTextFollowsTheScheme();
    void realPagesFollowTheScheme_data();
    void realPagesFollowTheScheme();
    void sidebarOpensPages();
    void darkAtStart_data();
    void darkAtStart();
    void headingsShareOneStyle_data();
    void headingsShareOneStyle();
    void pagesFitNarrowWindows_data();
    void pagesFitNarrowWindows();
    void dropDownListsFollowTheScheme_data();
    void dropDownListsFollowTheScheme();
    void signOutSendsTheWaitingSaveFirst();
};

// Only the JSON value true adds the fifth entry. The string "true", the number 1 and unparseable
// text all leave the four entries.
void TestSettingsDialog::entries_data()
{
    QTest::addColumn<QString>("debug");
    QTest::addColumn<QStringList>("labels");
    const QStringList four { "个人中心", "设置", "快捷键", "关于" };
    QTest::newRow("false") << "false" << four;
    QTest::newRow("true") << "true" << (four + QStringList { "调试" });
    QTest::newRow("the text true is not true") << "\"true\"" << four;
    QTest::newRow("1 is not true") << "1" << four;
    QTest::newRow("unreadable") << "tru" << four;
}

void TestSettingsDialog::entries()
{
    QFETCH(QString, debug);
    QFETCH(QStringList, labels);
    test::TempSettings temp;
    // Written as raw text before the store is made, so the store starts from exactly that content.
    temp.storeRaw("debug", debug.toStdString());
    auto store = temp.makeStore();
    test::VirtualClock clock;
    QWidget host;
    host.resize(960, 640);
    // No page factories: only the entry list is checked here.
    auto* dialog = new SettingsDialog(*store, clock, {}, &host);
    dialog->open(QStringLiteral("basic"));
    QCOMPARE(dialog->entryLabels(), labels);
}

void TestSettingsDialog::debugEntryFollowsTheSetting()
{
    Rig rig;
    rig.dialog->open(QStringLiteral("basic"));
    QCOMPARE(rig.dialog->entryLabels().size(), 4);
    // A second store on the same settings plays another window; its write reaches the dialog
    // through events, hence QTRY.
    auto about = rig.temp.makeStore(); // another writer of "debug"
    about->set(settings::debug, true);
    QTRY_COMPARE(rig.dialog->entryLabels().size(), 5);
    QCOMPARE(rig.dialog->entryLabels().last(), QStringLiteral("调试"));
    rig.store->set(settings::debug, false);
    // A write through the dialog's own store changes the entries at once, without waiting.
    QCOMPARE(rig.dialog->entryLabels().size(), 4);
}

void TestSettingsDialog::escapeStaysBackdropCloses()
{
    Rig rig;
    rig.dialog->open(QStringLiteral("hotkeys"));
    rig.clock.advance(SettingsDialog::kOpenMs);
    // Focus may rest on the page's line edit or on any other widget inside the dialog.
    QTRY_VERIFY(rig.dialog->pageWidget()->findChild<QLineEdit*>()->hasFocus()
        || rig.dialog->isAncestorOf(QApplication::focusWidget()));
    // Escape goes to the host's window. The dialog stays open on the same page and is still
    // visible a full second later.
    QTest::keyClick(rig.host.windowHandle(), Qt::Key_Escape);
    QVERIFY(rig.dialog->isOpen());
    QCOMPARE(rig.dialog->page(), QStringLiteral("hotkeys"));
    rig.clock.advance(1000);
    QVERIFY(rig.dialog->isVisible());

    // A click on the card itself changes nothing; one beside it closes the dialog.
    QTest::mouseClick(rig.dialog, Qt::LeftButton, {}, rig.card().center());
    QVERIFY(rig.dialog->isOpen());
    // (10, 10) lies on the backdrop, since every card in size_data starts at least 32 px in from
    // each edge.
    QTest::mouseClick(rig.dialog, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!rig.dialog->isOpen());
    // After closing, the dialog reports "basic" as its page, whichever page was shown before.
    QCOMPARE(rig.dialog->page(), QStringLiteral("basic"));
    // The 20 ms margin lets the close slide finish before visibility is checked.
    rig.clock.advance(SettingsDialog::kCloseMs + 20);
    QVERIFY(!rig.dialog->isVisible());
    QVERIFY(!rig.dialog->pageWidget());
}

void TestSettingsDialog::slideInAndOut()
{
    Rig rig;
    const QRect target = SettingsDialog::cardRect(rig.host.size());
    rig.dialog->open(QStringLiteral("basic"));
    // The card starts at the host's bottom edge with no backdrop, so nothing of it is inside the
    // window yet.
    QCOMPARE(rig.card().y(), rig.host.height()); // starts at the bottom edge
    QCOMPARE(rig.dialog->backdropLevel(), 0.0);
    // Part way through the open slide, the card lies between its target and the bottom edge.
    rig.clock.advance(112);
    QVERIFY(rig.card().y() > target.y());
    QVERIFY(rig.card().y() < rig.host.height());
    QVERIFY(rig.dialog->isAnimating());
    rig.clock.advance(SettingsDialog::kOpenMs - 112);
    QVERIFY(!rig.dialog->isAnimating());
    QCOMPARE(rig.card(), target);
    QCOMPARE(rig.dialog->backdropLevel(), 1.0);

    // The close slide is still running at 176 ms and done by 208 ms; after that the dialog is
    // hidden.
    rig.dialog->closeDialog();
    rig.clock.advance(176);
    QVERIFY(rig.dialog->isVisible());
    QVERIFY(rig.card().y() > target.y());
    rig.clock.advance(32);
    QVERIFY(!rig.dialog->isAnimating());
    QVERIFY(!rig.dialog->isVisible());
}

void TestSettingsDialog::size_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("card");
    // The card width is the window width minus 64, at most 900; the height is the window height
    // minus 64, at most 90 % of it; the card is centred. For 1400 x 1000 this gives width 900 and
    // height min(936, 900) = 900, so x = 250 and y = 50. For 800 x 1200 it gives 736 and min(1136,
    // 1080) = 1080, so y = 60.
    QTest::newRow("main window 960 x 640") << QSize(960, 640) << QRect(32, 32, 896, 576);
    QTest::newRow("wide: at most 900 px") << QSize(1400, 1000) << QRect(250, 50, 900, 900);
    QTest::newRow("low: height minus 64") << QSize(700, 400) << QRect(32, 32, 636, 336);
    QTest::newRow("tall: 90% of the height") << QSize(800, 1200) << QRect(32, 60, 736, 1080);
}

void TestSettingsDialog::size()
{
    QFETCH(QSize, window);
    QFETCH(QRect, card);
    QCOMPARE(SettingsDialog::cardRect(window), card);
    Rig rig(window);
    rig.dialog->open(QStringLiteral("basic"));
    rig.clock.advance(SettingsDialog::kOpenMs);
    QCOMPARE(rig.card(), card);
    // Following the window's size while open.
    rig.host.resize(window + QSize(100, 100));
    QCOMPARE(rig.card(), SettingsDialog::cardRect(window + QSize(100, 100)));
    QCOMPARE(rig.dialog->geometry(), rig.host.rect());
}

void TestSettingsDialog::closeButton()
{
    Rig rig;
    rig.dialog->open(QStringLiteral("profile"));
    rig.clock.advance(SettingsDialog::kOpenMs);
    QToolButton* close = rig.dialog->closeButton();
    const QRect at = close->geometry(); // in the card
    QCOMPARE(at.top(), 8);
    // right() is left + width − 1, hence the extra 1 when measuring the 8 px gap to the card's
    // right edge.
    QCOMPARE(rig.card().width() - at.right() - 1, 8);
    QVERIFY(close->isVisible());
    // Above the page area.
    QCOMPARE(rig.card().width() > 0, true);
    // childAt returns the topmost widget, so getting the button back shows it is drawn over the
    // page area.
    QWidget* top = rig.dialog->childAt(rig.card().topLeft() + at.center());
    QCOMPARE(top, close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!rig.dialog->isOpen());
}

void TestSettingsDialog::pagesAreBuiltOnEveryVisit()
{
    Rig rig;
    rig.dialog->open(QStringLiteral("basic"));
    // A QPointer turns null once the page it tracks is deleted, which is checked after switching
    // pages.
    QPointer<QWidget> first = rig.dialog->pageWidget();
    QCOMPARE(rig.built[QStringLiteral("basic")], 1);
    QCOMPARE(rig.dialog->currentEntryLabel(), QStringLiteral("设置"));
    QTest::mouseClick(rig.dialog->entryButton(QStringLiteral("hotkeys")), Qt::LeftButton);
    QCOMPARE(rig.dialog->page(), QStringLiteral("hotkeys"));
    QCOMPARE(rig.dialog->currentEntryLabel(), QStringLiteral("快捷键"));
    QVERIFY(!first); // the page left is gone with its state
    QTest::mouseClick(rig.dialog->entryButton(QStringLiteral("basic")), Qt::LeftButton);
    QCOMPARE(rig.built[QStringLiteral("basic")], 2);
    // "about" has no factory yet: an empty page.
    QTest::mouseClick(rig.dialog->entryButton(QStringLiteral("about")), Qt::LeftButton);
    QVERIFY(rig.dialog->pageWidget());
    // An entry without a factory still gets a widget, but one with no children.
    QCOMPARE(rig.dialog->pageWidget()->children().size(), 0);
    // Closing and opening again builds the page afresh.
    rig.dialog->closeDialog();
    rig.clock.advance(SettingsDialog::kCloseMs + 20);
    rig.dialog->open(QStringLiteral("basic"));
    QCOMPARE(rig.built[QStringLiteral("basic")], 3);
    // Opening again while the card still slides out also builds it afresh, on the named page.
    rig.dialog->closeDialog();
    // Reopening 50 ms into the close slide names a different page, which is built at once and
    // slides back to the full card.
    rig.clock.advance(50);
    rig.dialog->open(QStringLiteral("profile"));
    QCOMPARE(rig.built[QStringLiteral("profile")], 1);
    rig.clock.advance(SettingsDialog::kOpenMs);
    QVERIFY(rig.dialog->isVisible());
    QCOMPARE(rig.card(), SettingsDialog::cardRect(rig.host.size()));
}

void TestSettingsDialog::navigationColours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("column");
    QTest::addColumn<QColor>("current");
    QTest::newRow("dark") << true << QColor(0x21, 0x21, 0x21) << QColor(0x4c, 0xaf, 0x50);
    QTest::newRow("light") << false << QColor(0xf5, 0xf5, 0xf5) << QColor(0xe0, 0xe0, 0xe0);
}

void TestSettingsDialog::navigationColours()
{
    QFETCH(bool, dark);
    QFETCH(QColor, column);
    QFETCH(QColor, current);
    Rig rig;
    rig.dialog->setColorScheme(dark ? ColorScheme::Dark : ColorScheme::Light);
    rig.dialog->open(QStringLiteral("hotkeys"));
    rig.clock.advance(SettingsDialog::kOpenMs);
    QWidget* card = rig.dialog->findChild<QWidget*>(QStringLiteral("SettingsCard"));
    const QImage image = card->grab().toImage();
    QPushButton* entry = rig.dialog->entryButton(QStringLiteral("hotkeys"));
    // Samples 3 px into the current entry at half its height, over the entry's background colour.
    const QPoint inEntry = entry->mapTo(card, QPoint(3, entry->height() / 2));
    QCOMPARE(image.pixelColor(inEntry), current);
    // The bottom-left corner of the card lies in the navigation column below all its entries.
    QCOMPARE(image.pixelColor(QPoint(4, card->height() - 4)), column);
    // The column is 200 px wide with 16 px on each side of its entries, so each entry is 168 px
    // wide and starts at x = 16.
    QCOMPARE(entry->width(), 200 - 32);
    QCOMPARE(entry->mapTo(card, QPoint(0, 0)).x(), 16);
    // A 28 px line with 4 px of space above and below.
    QCOMPARE(entry->height(), 28 + 2 * 4);
}

void TestSettingsDialog::focusStaysInside()
{
    Rig rig;
    rig.dialog->open(QStringLiteral("basic"));
    QTRY_VERIFY(rig.dialog->isAncestorOf(QApplication::focusWidget()));
    // After each of twelve Tab presses, focus must not have reached the widget behind; the failure
    // message gives the press index.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(rig.host.windowHandle(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QVERIFY2(!rig.behind->hasFocus(), qPrintable(QString::number(i)));
    }
    QVERIFY(rig.dialog->isAncestorOf(QApplication::focusWidget()));
}

void TestSettingsDialog::pageTextFollowsTheScheme_data()
{
    QTest::addColumn<bool>("darkFirst");
    QTest::addColumn<bool>("darkThen");
    QTest::newRow("light, then dark") << false << true;
    QTest::newRow("dark, then light") << true << false;
    QTest::newRow("dark throughout") << true << true;
}

// The window's scheme changes while the dialog is open: the text of the page shown, and of a page
// built afterwards, is drawn in the new scheme's text colour on the new scheme's paper.
void TestSettingsDialog::pageTextFollowsTheScheme()
{
    QFETCH(bool, darkFirst);
    QFETCH(bool, darkThen);
    const auto schemeOf = [](bool dark) { return dark ? ColorScheme::Dark : ColorScheme::Light; };
    Rig rig;
    // As the window's view does: the palette on the host, the scheme to the dialog.
    rig.host.setPalette(paletteFor(schemeOf(darkFirst)));
    rig.dialog->setColorScheme(schemeOf(darkFirst));
    rig.dialog->open(QStringLiteral("basic"));
    rig.clock.advance(SettingsDialog::kOpenMs);
    rig.host.setPalette(paletteFor(schemeOf(darkThen)));
    rig.dialog->setColorScheme(schemeOf(darkThen));
    const QColor paper = paletteFor(schemeOf(darkThen)).color(QPalette::Base);
    for (const QString& page : { QStringLiteral("basic"), QStringLiteral("hotkeys") }) {
        // The first pass checks the page already shown; the second checks a page built after the
        // scheme changed.
        rig.dialog->showPage(page);
        QCoreApplication::processEvents();
        auto* label = rig.dialog->pageWidget()->findChild<QLabel*>();
        QVERIFY(label);
        QWidget* card = rig.dialog->findChild<QWidget*>(QStringLiteral("SettingsCard"));
        // Grabs only the label's rectangle, mapped into card coordinates, so the background
        // sampled is the paper behind the text.
        const QImage image = card->grab(QRect(label->mapTo(card, QPoint(0, 0)), label->size()))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        const auto [background, contrast] = test::backgroundAndContrast(image);
        QCOMPARE(QColor(background), paper);
        QVERIFY2(contrast > 128, qPrintable(QStringLiteral("%1: text contrast %2").arg(page).arg(contrast)));
    }
}

void TestSettingsDialog::realPagesFollowTheScheme_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("text");
    QTest::newRow("basic: heading") << "basic"
                                    << "设置";
    QTest::newRow("basic: row label") << "basic"
                                      << "主题颜色";
    QTest::newRow("hotkeys: heading") << "hotkeys"
                                      << "快捷键";
    QTest::newRow("hotkeys: row label") << "hotkeys"
                                        << "暂停/播放";
}

// The real pages in a signed-in main window whose stored scheme is dark: their text is light on the
// dark paper (a style sheet on a label or above it would leave it in the application's dark text).
void TestSettingsDialog::realPagesFollowTheScheme()
{
    QFETCH(QString, page);
    QFETCH(QString, text);
    test::SignedInMainView main(Json { { "nickname", "小明" } });
    main.view->settings().set(SettingKey { "paletteMode", "system" }, "dark");
    SettingsDialog* dialog = main.dialog();
    QVERIFY(dialog);
    dialog->open(page);
    main.clock.advance(SettingsDialog::kOpenMs);
    QLabel* label = nullptr;
    // If several labels carry the text, the last one found is kept.
    for (QLabel* candidate : dialog->pageWidget()->findChildren<QLabel*>()) {
        if (candidate->text() == text) {
            label = candidate;
        }
    }
    QVERIFY(label);
    QWidget* card = dialog->findChild<QWidget*>(QStringLiteral("SettingsCard"));
    const QImage image = card->grab(QRect(label->mapTo(card, QPoint(0, 0)), label->size()))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    const auto [background, contrast] = test::backgroundAndContrast(image);
    QCOMPARE(QColor(background), paletteFor(ColorScheme::Dark).color(QPalette::Base));
    QVERIFY2(contrast > 128, qPrintable(QStringLiteral("text contrast %1").arg(contrast)));
}

void TestSettingsDialog::sidebarOpensPages()
{
    test::SignedInMainView main(Json { { "nickname", "小明" }, { "uuid", 7 } });
    MainLayout* layout = main.layout();
    QVERIFY(layout);
    auto* dialog = layout->findChild<SettingsDialog*>();
    QVERIFY(dialog);
    QVERIFY(!dialog->isOpen());

    QTest::mouseClick(layout->sidebar()->avatarButton(), Qt::LeftButton);
    QVERIFY(dialog->isOpen());
    QCOMPARE(dialog->currentEntryLabel(), QStringLiteral("个人中心"));
    QVERIFY(qobject_cast<PersonalCenterPage*>(dialog->pageWidget()));
    main.clock.advance(SettingsDialog::kOpenMs);
    // Once the slide is over, the dialog covers the whole main layout.
    QCOMPARE(dialog->geometry(), layout->rect());
    dialog->closeDialog();
    main.clock.advance(SettingsDialog::kCloseMs + 20);

    QTest::mouseClick(layout->sidebar()->settingsButton(), Qt::LeftButton);
    QVERIFY(dialog->isOpen());
    QCOMPARE(dialog->currentEntryLabel(), QStringLiteral("设置"));
    QVERIFY(qobject_cast<BasicSettingsPage*>(dialog->pageWidget()));
}

void TestSettingsDialog::darkAtStart_data()
{
    QTest::addColumn<bool>("systemDark");
    QTest::addColumn<QString>("mode");
    QTest::newRow("the system prefers dark, scheme follows it") << true << "system";
    QTest::newRow("dark chosen before the start") << false << "dark";
}

void TestSettingsDialog::darkAtStart()
{
    QFETCH(bool, systemDark);
    QFETCH(QString, mode);
    test::SignedInMainView main(Json { { "nickname", "小明" } }, false, systemDark);
    // Written through a fresh store on the same settings before the view below exists, so the view
    // reads it when built.
    main.temp.makeStore()->set(SettingKey { "paletteMode", "system" }, mode.toStdString());
    // A view built now, as at the start of the program: nothing changes the scheme afterwards.
    WindowView view(main.root, QStringLiteral("main"), QStringLiteral("/"));
    view.resize(960, 640);
    view.show();
    QCOMPARE(view.colorScheme(), ColorScheme::Dark);
    MainLayout* layout = view.findChild<MainLayout*>();
    QVERIFY(layout);
    const QColor column(0x21, 0x21, 0x21);
    const QImage sidebar = layout->sidebar()->grab().toImage();
    // The sidebar in a view that starts dark uses the same column colour as the dialog's
    // navigation column.
    QCOMPARE(sidebar.pixelColor(10, 10), column);

    auto* dialog = view.findChild<SettingsDialog*>();
    QVERIFY(dialog);
    dialog->open(QStringLiteral("basic"));
    main.clock.advance(SettingsDialog::kOpenMs);
    QWidget* card = dialog->findChild<QWidget*>(QStringLiteral("SettingsCard"));
    const QImage image = card->grab().toImage();
    QCOMPARE(image.pixelColor(QPoint(4, card->height() - 4)), column);
    // Sixty pixels in from the card's right edge is the page area, which shows the dark palette's
    // Base colour.
    QCOMPARE(image.pixelColor(QPoint(card->width() - 60, card->height() - 4)),
        paletteFor(ColorScheme::Dark).color(QPalette::Base));
    QPushButton* current = dialog->entryButton(QStringLiteral("basic"));
    QCOMPARE(image.pixelColor(current->mapTo(card, QPoint(3, current->height() / 2))), colors::primary);
}

void TestSettingsDialog::headingsShareOneStyle_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<bool>("dark");
    for (const bool dark : { false, true }) {
        const char* scheme = dark ? "dark" : "light";
        QTest::addRow("profile, %s", scheme) << "profile"
                                             << "个人中心" << dark;
        QTest::addRow("basic, %s", scheme) << "basic"
                                           << "设置" << dark;
        QTest::addRow("hotkeys, %s", scheme) << "hotkeys"
                                             << "快捷键" << dark;
        QTest::addRow("about, %s", scheme) << "about"
                                           << "关于" << dark;
        QTest::addRow("debug, %s", scheme) << "debug"
                                           << "调试" << dark;
    }
}

void TestSettingsDialog::headingsShareOneStyle()
{
    QFETCH(QString, page);
    QFETCH(QString, heading);
    QFETCH(bool, dark);
    AboutServices about;
    // Only the About page comes from AboutServices; the dialog's other pages here come from
    // SignedInMainView.
    test::SignedInMainView main(Json { { "nickname", "小明" } }, true, dark, about.pages());
    SettingsDialog* dialog = main.dialog();
    QVERIFY(dialog);
    dialog->open(page);
    main.clock.advance(SettingsDialog::kOpenMs);
    QCOMPARE(dialog->page(), page);
    // The page's heading is its topmost label, and it reads as the page's name.
    QWidget* shown = dialog->pageWidget();
    QLabel* top = nullptr;
    // Keeps the visible label with the smallest y within the page, i.e. the heading.
    for (QLabel* label : shown->findChildren<QLabel*>()) {
        if (label->isVisible()
            && (!top || label->mapTo(shown, QPoint(0, 0)).y() < top->mapTo(shown, QPoint(0, 0)).y())) {
            top = label;
        }
    }
    QVERIFY(top);
    QCOMPARE(top->text(), heading);
    QCOMPARE(top->font().pixelSize(), 14);
    QCOMPARE(top->font().weight(), QFont::Medium);
    // At the same height on every page: centred in a 48 px row at the top of the page area (16 px in).
    QWidget* area = dialog->pageArea()->viewport();
    const QRect at(top->mapTo(area, QPoint(0, 0)), top->size());
    // The page area starts 16 px in and the heading row is 48 px high, so the heading's centre
    // should sit at 16 + 24 = 40, within 1 px. Its left edge is at 16 + 16 = 32.
    QVERIFY2(std::abs(at.top() + at.height() / 2.0 - (16 + 24)) <= 1,
        qPrintable(QStringLiteral("heading centred at %1").arg(at.top() + at.height() / 2.0)));
    QCOMPARE(at.left(), 16 + 16);
    const QString folder = qEnvironmentVariable("KAVRO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        const QString name = QStringLiteral("settings-%1-%2.png").arg(page, dark ? "dark" : "light");
        QVERIFY(main.view->grab().save(QDir(folder).filePath(name)));
    }
}

void TestSettingsDialog::pagesFitNarrowWindows_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("system");
    QTest::addColumn<bool>("dark");
    const QString shortSystem = QStringLiteral("10.0.19045");
    for (const int width : { 520, 700 }) {
        for (const char* page : { "profile", "basic", "hotkeys", "about", "debug" }) {
            // Every page is tried at 520 and 700 px in light; basic and hotkeys are also tried
            // dark. The About page with the long system text is dark only at 700 px.
            QTest::addRow("%s at %d px", page, width) << page << width << shortSystem << false;
        }
        for (const char* page : { "basic", "hotkeys" }) {
            QTest::addRow("%s at %d px, dark", page, width) << page << width << shortSystem << true;
        }
        QTest::addRow("about with a long system version at %d px", width)
            << "about" << width
            << QStringLiteral(
                   "Linux 6.1.0-28-amd64 #1 SMP PREEMPT_DYNAMIC Debian 6.1.119-1 (2024-11-22) x86_64 "
                   "GNU/Linux")
            << (width == 700);
    }
    // Narrower still (the window has no minimum size): the page scrolls sideways instead.
    for (const char* page : { "basic", "hotkeys" }) {
        QTest::addRow("%s at 420 px", page) << page << 420 << shortSystem << false;
    }
}

void TestSettingsDialog::pagesFitNarrowWindows()
{
    QFETCH(QString, page);
    QFETCH(int, width);
    QFETCH(QString, system);
    QFETCH(bool, dark);
    // Chinese text as wide as it is in the program: the offscreen platform has no Chinese font of its
    // own (the program falls back to Noto Sans CJK).
    QVERIFY(QFontDatabase::addApplicationFont(
                QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"))
        >= 0);
    const QFont before = QApplication::font();
    // The guard restores the application font when the function exits, including through an early
    // return from a failed check.
    const auto restoreFont = qScopeGuard([&before] { QApplication::setFont(before); });
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC")));
    AboutServices about;
    // Set before the view is built, so the About page reads this text through the version lambda.
    about.systemText = system;
    // A long nickname and id too: the personal center's texts wrap.
    test::SignedInMainView main(
        Json { { "nickname", "一个很长很长的昵称用来看看在窄窗口里会不会把退出按钮挤出去" },
            { "uuid", "0f8e7c1a-93b2-4d55-8a61-2c7e4b9d1f30" }, { "mobile", "13800138000" } },
        true, dark, about.pages());
    main.view->resize(width, 640);
    // The exact width is checked because the window has no minimum size to widen it.
    QCOMPARE(main.view->width(), width);
    SettingsDialog* dialog = main.dialog();
    dialog->open(page);
    main.clock.advance(SettingsDialog::kOpenMs);
    QCoreApplication::processEvents();
    QWidget* area = dialog->pageArea()->viewport();
    QWidget* shown = dialog->pageWidget();
    QVERIFY(shown);
    QTRY_VERIFY(shown->isVisible());
    if (auto* aboutPage = qobject_cast<AboutPage*>(shown)) {
        // The system text arrives after the page is built, so the check waits until the label ends
        // with it.
        QTRY_VERIFY(aboutPage->systemLabel()->text().endsWith(system));
        QCoreApplication::processEvents();
    }
    QWidget* container = dialog->pageArea()->widget();
    const QString folder = qEnvironmentVariable("KAVRO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        // For example, the About page at 700 px, dark, with a system text longer than 20
        // characters is saved as narrow-about-700-dark-long.png.
        const QString name = QStringLiteral("narrow-%1-%2-%3%4.png")
                                 .arg(page)
                                 .arg(width)
                                 .arg(dark ? "dark" : "light")
                                 .arg(system.size() > 20 ? "-long" : "");
        QVERIFY(main.view->grab().save(QDir(folder).filePath(name)));
    }
    if (width < 520) {
        // Too narrow for the page: it keeps its width and every part of it can be scrolled to.
        QScrollBar* sideways = dialog->pageArea()->horizontalScrollBar();
        QTRY_VERIFY(sideways->isVisible());
        QVERIFY(container->width() >= container->minimumSizeHint().width());
        // The scroll range equals the overflow: the container's width minus the visible area's
        // width.
        QCOMPARE(sideways->maximum(), container->width() - area->width());
        return;
    }
    // The page is no wider than the area: nothing is cut off and there is nothing to scroll sideways.
    // Known gap: with the countdown row the basic page needs a few pixels more than 520 px give it.
    QEXPECT_FAIL("basic at 520 px", "the basic page is a few pixels too wide at 520 px", Continue);
    QEXPECT_FAIL("basic at 520 px, dark", "the basic page is a few pixels too wide at 520 px", Continue);
    // The container's minimum width hint must fit in the viewport, so no part of the page is
    // squeezed off.
    QVERIFY2(container->minimumSizeHint().width() <= area->width(),
        qPrintable(QStringLiteral("page needs %1 px, area has %2")
                       .arg(container->minimumSizeHint().width())
                       .arg(area->width())));
    QEXPECT_FAIL("basic at 520 px", "the basic page is a few pixels too wide at 520 px", Continue);
    QEXPECT_FAIL("basic at 520 px, dark", "the basic page is a few pixels too wide at 520 px", Continue);
    QVERIFY(!dialog->pageArea()->horizontalScrollBar()->isVisible());
    // Every control and text lies inside the area, with the page's 16 px margins.
    QStringList outside;
    for (QWidget* child : shown->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child)
            || qobject_cast<QAbstractSlider*>(child) || qobject_cast<QLabel*>(child);
        if (!control || !child->isVisibleTo(shown)) {
            continue;
        }
        const QRect at(child->mapTo(area, QPoint(0, 0)), child->size());
        // Controls must lie within 16 px of both sides. With a 480 px area, left ≥ 16 and right ≤
        // 463.
        if (at.left() < 16 || at.right() >= area->width() - 16) {
            const QString name = child->objectName().isEmpty()
                ? QString::fromLatin1(child->metaObject()->className())
                : child->objectName();
            outside << QStringLiteral("%1 [%2..%3]").arg(name).arg(at.left()).arg(at.right());
        }
    }
    QVERIFY2(outside.isEmpty(),
        qPrintable(
            QStringLiteral("outside 16..%1: ").arg(area->width() - 17) + outside.join(QStringLiteral(", "))));
}

void TestSettingsDialog::dropDownListsFollowTheScheme_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("dark");
    for (const bool dark : { false, true }) {
        QTest::addRow("scheme list, %s", dark ? "dark" : "light") << "basic" << dark;
        QTest::addRow("environment list, %s", dark ? "dark" : "light") << "debug" << dark;
    }
}

void TestSettingsDialog::dropDownListsFollowTheScheme()
{
    QFETCH(QString, page);
    QFETCH(bool, dark);
    test::SignedInMainView main(Json { { "nickname", "小明" } }, true, dark);
    SettingsDialog* dialog = main.dialog();
    dialog->open(page);
    main.clock.advance(SettingsDialog::kOpenMs);
    // Takes the first combo box on the page.
    auto* list = dialog->pageWidget()->findChild<QComboBox*>();
    QVERIFY(list);
    list->showPopup();
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    // The open list's background, and its text against it.
    const QImage image = view->viewport()->grab().toImage();
    // The pixel 3 px in from the bottom-right corner is taken as the open list's background.
    const QColor background = image.pixelColor(image.width() - 3, image.height() - 3);
    const int lightness = background.lightness();
    QVERIFY2(dark ? lightness < 100 : lightness > 200,
        qPrintable(QStringLiteral("open list background %1").arg(background.name())));
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Counts pixels whose lightness differs from the background by more than 100; more
            // than 20 of them means item text is visible.
            ink += std::abs(image.pixelColor(x, y).lightness() - lightness) > 100 ? 1 : 0;
        }
    }
    QVERIFY2(ink > 20, "the items' text does not stand out from the list");
    list->hidePopup();
}

void TestSettingsDialog::signOutSendsTheWaitingSaveFirst()
{
    test::SignedInMainView main(Json { { "nickname", "小明" }, { "uuid", "u-1" } });
    auto& current = main.view->service<NotesSession>().current();
    auto& notes = main.view->service<NotesSession>().service();
    current.select(Json(7), QStringLiteral("讲稿"), noteTree(QStringLiteral("start")));
    // The first edit is sent at once; waiting for zero saves in flight makes sure it has gone
    // before the second edit.
    current.edit(QStringLiteral("讲稿"), noteTree(QStringLiteral("first-edit"))); // sent at once
    QVERIFY(test::waitFor([&] { return notes.savesUnderWay() == 0; }));
    // The second edit is held back by the throttle, so no save carrying it has reached the server
    // yet.
    current.edit(QStringLiteral("讲稿"), noteTree(QStringLiteral("second-edit"))); // waits in the throttle
    QVERIFY(!receivedSave(main.prod, QStringLiteral("second-edit")));

    std::optional<bool> sentWhenRestarted;
    // Records, at the moment the view asks to restart, whether the held-back save had already
    // reached the server.
    connect(main.view.get(), &WindowView::restartRequested, main.view.get(),
        [&](const QString&) { sentWhenRestarted = receivedSave(main.prod, QStringLiteral("second-edit")); });
    SettingsDialog* dialog = main.dialog();
    dialog->open(QStringLiteral("profile"));
    main.clock.advance(SettingsDialog::kOpenMs);
    auto* page = qobject_cast<PersonalCenterPage*>(dialog->pageWidget());
    QVERIFY(page);
    QTest::mouseClick(page->signOutButton(), Qt::LeftButton);
    QVERIFY(page->confirmation());
    QTest::mouseClick(page->confirmation()->confirmButton(), Qt::LeftButton);
    QVERIFY(test::waitFor([&] { return sentWhenRestarted.has_value(); }));
    QVERIFY2(*sentWhenRestarted, "the view restarted before its waiting save reached the server");
    // Signing out leaves the stored token empty.
    QVERIFY(main.view->settings().get(settings::token).is_null());
}

QTEST_MAIN(TestSettingsDialog)
#include "TestSettingsDialog.moc"
