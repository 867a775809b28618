// The appearance page and its colour picker, in a real main window with the prompter window beside it
// (offscreen, virtual time): the scheme list, the font-size slider's range and writes, the colour
// buttons' captions, completed choices written after 100 ms of rest (nothing while a drag moves,
// nothing for a transparency change alone, "transparent" for clear black), and the preview button.
#include "host/ContentProtectionCommand.h"
#include "host/HostCommandRegistry.h"
#include "host/HostSettings.h"
#include "host/SettingsStore.h"
#include "host/ShortcutRegistrar.h"
#include "host/SystemColorScheme.h"
#include "host/platform/ContentProtection.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowManager.h"
#include "host/widgets/WindowView.h"
#include "notes/NoteDocument.h"
#include "notes/NoteSettings.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/PrompterView.h"
#include "prompter/widgets/PrompterWindow.h"
#include "prompter/widgets/ValueSlider.h"
#include "support/FakeShortcutBackend.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"
#include "ui/widgets/BasicSettingsPage.h"
#include "ui/widgets/ColorPicker.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

using namespace kavro;

namespace {

// Content protection that leaves every window as it is: each request to keep a window out of
// screen capture only adds one to `excluded` and always answers `Hidden`. `available()` always
// says yes, so the page treats protection as usable, and preview() waits for the count to reach 1.
class NoProtection final : public ContentProtection {
public:
    void prepareWindow(QWindow&) override { }
    CaptureExclusion excludeFromCapture(quintptr) override
    {
        ++excluded;
        return CaptureExclusion::Hidden;
    }
    bool available() const override { return true; }
    int excluded = 0;
};

// Builds the whole object graph a test needs, with its own temporary settings and virtual clock.
// Members are built in declaration order and destroyed in reverse, which the order here relies on.
// `root` takes the database, clock, scheme and routes declared above it. `windows` takes `root`,
// and `prompter` takes the window manager, protection, command registry and shortcut registrar.
struct Rig {
    test::TempSettings temp;
    test::VirtualClock clock;
    // The callback always returns false, so "follow the system" resolves to the light scheme,
    // which schemeList() checks before it chooses dark.
    SystemColorScheme scheme { nullptr, [] { return false; } };
    RouteTable routes;
    InterfaceRoot root { temp.database(), clock, scheme, routes };
    WindowManager windows { root };
    HostCommandRegistry commands;
    ContentProtectionCommand command { commands };
    NoProtection protection;
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar { backend };
    PrompterWindow prompter { windows, protection, commands, registrar };
    HostWindow* main = nullptr;
    std::vector<std::pair<std::string, Json>> writes; // what another window hears

    // Everything is wired before the main window is created: the protection command, the "/" route
    // that builds the page, and the prompter's route. init() checks that the new window already
    // shows the page, so the routes must exist when `windows.create` runs.
    Rig()
    {
        // Looks a window up by its label and hands out its native handle. An unknown label gives
        // `nullopt`, so the command has no window to act on.
        command.attach(protection, [this](const QString& label) -> std::optional<QWindow*> {
            HostWindow* window = windows.window(label);
            return window ? std::optional<QWindow*>(window->windowHandle()) : std::nullopt;
        });
        // The page gets the view's own settings store and clock plus the prompter window, which is
        // how its preview button opens and closes the preview window.
        routes.add(QStringLiteral("/"), [this](WindowView& view) {
            return new BasicSettingsPage(view.settings(), view.clock(), &prompter);
        });
        // The prompter's view factory serves the preview window's route and is always drawn dark.
        routes.add(QStringLiteral("/notes/detail"), prompter.viewFactory(), { .alwaysDark = true });
        WindowOptions options;
        options.label = QStringLiteral("main");
        options.innerSize = QSize(700, 500);
        // The 700×500 inner size leaves room for the page's controls. `value()` takes for granted
        // that creation succeeded.
        main = windows.create(options).value();
    }
    // `qobject_cast` gives null if the view shows anything other than the settings page, so
    // init()'s QVERIFY fails at once on a wrong route.
    BasicSettingsPage* page() const { return qobject_cast<BasicSettingsPage*>(main->view().screen()); }
    // The main view's store, so writes made through it are what the page itself does. Tests that
    // need another window's view open a second store with `temp.makeStore()`.
    SettingsStore& store() const { return main->view().settings(); }
};

// Rebuilt in init() and reset in cleanup(), so each test function starts with fresh settings, a
// clock at its start and new windows.
std::unique_ptr<Rig> rig;

// Counts the pixels of `area` in the page's picture that `pick` accepts.
int countPixels(QWidget* widget, const std::function<bool(const QColor&)>& pick)
{
    // Grabs the whole top-level window and maps the widget's origin into it, so the count covers
    // the widget's rectangle as it is drawn inside the page.
    const QImage image = widget->window()->grab().toImage();
    const QRect area(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    int count = 0;
    // `QRect::bottom()` and `right()` are inclusive (top + height − 1), hence `<=`. For example, a
    // 80×30 widget at (10,20) covers x 10..89 and y 20..49, 2400 pixels.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += pick(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// Presses at the first point, then for each further point advances the virtual clock by `stepMs`
// before sending a move with the left button held. It releases at the last point with no extra
// time. Four points 30 ms apart thus span 90 ms without ever resting for the picker's completion
// delay.
void drag(QWidget* part, const QList<QPoint>& points, qint64 stepMs)
{
    QTest::mousePress(part, Qt::LeftButton, {}, points.front());
    for (const QPoint& at : points.mid(1)) {
        rig->clock.advance(stepMs);
        QMouseEvent move(
            QEvent::MouseMove, at, part->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(part, &move);
    }
    QTest::mouseRelease(part, Qt::LeftButton, {}, points.back());
}

} // namespace

// QtTest runs the private slots in order. It calls init() before and cleanup() after each test
// function, and each `_data` slot supplies the rows of the slot with the same name.
class TestBasicSettingsPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void schemeList();
    void fontSizeSlider_data();
    void fontSizeSlider();
    void fontSizeReadsLeniently();
    void captions();
    void choiceIsWrittenLowerCase();
    void alphaAlone_data();
    void alphaAlone();
    void nothingWhileDragging();
    void pickerFields();
    void pickerHue_data();
    void pickerHue();
    void escapeClosesThePopover();
    void popoverStaysOnScreen_data();
    void popoverStaysOnScreen();
    void preview();
};

void TestBasicSettingsPage::initTestCase()
{
    // Test mode sends QStandardPaths to test locations. Turning off quit-on-last-window keeps the
    // event loop alive while preview windows and rigs are closed and destroyed.
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestBasicSettingsPage::init()
{
    rig = std::make_unique<Rig>();
    QVERIFY(rig->page());
    // Waits until the main window is shown, so grabs, global positions and popover placement see a
    // real on-screen window.
    QVERIFY(QTest::qWaitForWindowExposed(rig->main));
}

void TestBasicSettingsPage::cleanup()
{
    // Destroys the windows and temporary settings before the next init() builds new ones.
    rig.reset();
}

void TestBasicSettingsPage::schemeList()
{
    // Three choices: following the system first, then dark, then light.
    QComboBox* list = rig->page()->schemeList();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->itemText(0), QStringLiteral("跟随系统"));
    QCOMPARE(list->itemText(1), QStringLiteral("深色"));
    QCOMPARE(list->itemText(2), QStringLiteral("浅色"));
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(rig->main->view().colorScheme(), ColorScheme::Light);
    // `setCurrentIndex` alone does not emit `activated`, which only user interaction raises, so
    // the test emits it by hand. The page writes the setting only on `activated`.
    list->setCurrentIndex(1);
    emit list->activated(1);
    QCOMPARE(rig->store().get(settings::paletteMode), Json("dark"));
    QCOMPARE(rig->main->view().colorScheme(), ColorScheme::Dark);
}

// `written` lists every value the main store reports, in order, after `presses` clicks of `key`
// from the default of 14. Page keys step by one pixel like the arrows. At the 12 minimum, further
// Left presses write nothing, so four presses give only 13 and 12.
void TestBasicSettingsPage::fontSizeSlider_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QList<int>>("written");
    QTest::newRow("End reaches 100") << int(Qt::Key_End) << 1 << QList<int> { 100 };
    QTest::newRow("Home reaches 12") << int(Qt::Key_Home) << 1 << QList<int> { 12 };
    QTest::newRow("each step is written, in whole pixels")
        << int(Qt::Key_Right) << 3 << QList<int> { 15, 16, 17 };
    QTest::newRow("page keys move one pixel too") << int(Qt::Key_PageDown) << 2 << QList<int> { 13, 12 };
    QTest::newRow("no further than 12") << int(Qt::Key_Left) << 4 << QList<int> { 13, 12 };
}

void TestBasicSettingsPage::fontSizeSlider()
{
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(QList<int>, written);
    ValueSlider* slider = rig->page()->fontSizeSlider();
    QCOMPARE(slider->minimum(), 12);
    QCOMPARE(slider->maximum(), 100);
    QCOMPARE(slider->tickInterval(), 1);
    QCOMPARE(slider->value(), 14);
    QList<int> seen;
    // Collects each fontSize value written through the main store, including repeats, so a
    // duplicate or a missed step would show in `seen`.
    rig->store().watch(settings::fontSize, rig->page(), [&](const Json& v) { seen << v.get<int>(); });
    // A second store on the same database behaves like another window. QTRY_COMPARE waits for the
    // last value to reach it.
    auto other = rig->temp.makeStore();
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(slider, Qt::Key(key));
    }
    QCOMPARE(seen, written);
    // The value is stored as a JSON integer, not as a float such as 15.0.
    QVERIFY(rig->store().get(settings::fontSize).is_number_integer());
    QTRY_COMPARE(other->get(settings::fontSize), Json(written.back()));
    // The bubble shows the whole number while the slider has the focus.
    slider->setFocus();
    // QTRY because the bubble appears only once the focus change has been processed.
    QTRY_VERIFY(slider->bubbleVisible());
    QCOMPARE(slider->bubbleText(), QString::number(written.back()));
}

void TestBasicSettingsPage::fontSizeReadsLeniently()
{
    // Each raw stored text and the value the slider shows. A string falls back to the default 14,
    // 200 is held to the maximum 100, 5 to the minimum 12, and 37.4 shows as the whole number 37.
    const std::vector<std::pair<std::string, int>> cases { { "\"abc\"", 14 }, { "200", 100 }, { "5", 12 },
        { "37.4", 37 } };
    for (const auto& [text, shown] : cases) {
        // The previous rig is destroyed before the next is built, so only one main window and one
        // settings database exist at a time.
        rig.reset();
        rig = std::make_unique<Rig>();
        // Stores the text as raw JSON under "fontSize", getting past the typed setter. `reload`
        // makes the store, and so the page, read it again.
        rig->temp.storeRaw("fontSize", text);
        rig->store().reload(settings::fontSize);
        QCOMPARE(rig->page()->fontSizeSlider()->value(), shown);
    }
}

void TestBasicSettingsPage::captions()
{
    BasicSettingsPage* page = rig->page();
    QCOMPARE(page->backgroundColorButton()->text(), QStringLiteral("#FFFFFF"));
    QCOMPARE(page->fontColorButton()->text(), QStringLiteral("#000000"));
    // The thresholds allow a few levels of antialiasing around pure white and black.
    auto white = [](const QColor& c) { return c.red() >= 250 && c.green() >= 250 && c.blue() >= 250; };
    auto black = [](const QColor& c) { return c.red() <= 10 && c.green() <= 10 && c.blue() <= 10; };
    // The page's background is the light palette's grey, so white pixels can only be the caption.
    QVERIFY(countPixels(page->backgroundColorButton(), white) > 10);
    QCOMPARE(countPixels(page->backgroundColorButton(), black), 0);
    QVERIFY(countPixels(page->fontColorButton(), black) > 10);
    // A stored colour the prompter reads (a name) is drawn in it; a text that is none keeps the caption.
    rig->store().set(settings::fontColor, "red");
    QCOMPARE(page->fontColorButton()->text(), QStringLiteral("red"));
    QVERIFY(countPixels(page->fontColorButton(), [](const QColor& c) {
        return c.red() >= 200 && c.green() <= 90 && c.blue() <= 90;
    }) > 10);
    // A text that names no colour is still shown as the caption, unchanged.
    rig->store().set(settings::fontColor, "not a colour");
    QCOMPARE(page->fontColorButton()->text(), QStringLiteral("not a colour"));
}

void TestBasicSettingsPage::choiceIsWrittenLowerCase()
{
    BasicSettingsPage* page = rig->page();
    // Clicking a colour button opens the popover, and `picker()` returns the picker inside it.
    QTest::mouseClick(page->backgroundColorButton(), Qt::LeftButton);
    ColorPicker* picker = page->picker();
    QVERIFY(picker);
    QCOMPARE(picker->color(), QColor(Qt::white)); // starts at the stored colour
    QCOMPARE(picker->width(), ColorPicker::kWidth);
    // Below the button, at its left edge.
    QCOMPARE(page->popover()->pos().x(), page->backgroundColorButton()->mapToGlobal(QPoint(0, 0)).x());
    QVERIFY(page->popover()->pos().y() >= page->backgroundColorButton()->mapToGlobal(QPoint(0, 0)).y()
            + page->backgroundColorButton()->height());
    QTest::mouseClick(picker->preset(0), Qt::LeftButton);
    // One millisecond short of the completion delay nothing is stored. `has` is false because
    // nothing has been written yet, not even the default.
    rig->clock.advance(ColorPicker::kCompletionMs - 1);
    QVERIFY(!rig->store().has(settings::backgroundColor));
    // The last millisecond completes the choice. The preset is stored in lowercase hex, and the
    // button caption follows.
    rig->clock.advance(1);
    QCOMPARE(rig->store().get(settings::backgroundColor), Json("#d0021b"));
    QCOMPARE(page->backgroundColorButton()->text(), QStringLiteral("#d0021b"));
    QVERIFY(page->popover()); // the popover stays open for more choices
}

void TestBasicSettingsPage::alphaAlone_data()
{
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written"); // empty: nothing is written
    // Dragging transparency to zero alone writes nothing for the white background or for coloured
    // text. Only the black text colour turns into "transparent".
    QTest::newRow("white background") << true << "#FFFFFF"
                                      << "";
    QTest::newRow("coloured text") << false << "#4a90e2"
                                   << "";
    QTest::newRow("black becomes transparent") << false << "#000000"
                                               << "transparent";
}

void TestBasicSettingsPage::alphaAlone()
{
    QFETCH(bool, background);
    QFETCH(QString, stored);
    QFETCH(QString, written);
    const auto& key = background ? settings::backgroundColor : settings::fontColor;
    // The starting colour is stored first, so the picker opens at it.
    rig->store().set(key, stored.toStdString());
    // Lets the page take in the stored value before the picker is opened from it.
    QCoreApplication::processEvents();
    int writes = 0;
    auto other = rig->temp.makeStore();
    // Counts writes another window hears. It is watched before the drag so a late write is counted
    // too.
    other->watch(key, rig->page(), [&](const Json&) { ++writes; });
    BasicSettingsPage* page = rig->page();
    QTest::mouseClick(background ? page->backgroundColorButton() : page->fontColorButton(), Qt::LeftButton);
    QWidget* bar = page->picker()->alphaBar();
    const int y = bar->height() / 2;
    // Drags from the bar's right end to x = 0 in 30 ms steps, then rests 500 ms, well past the
    // completion delay.
    drag(bar, { QPoint(bar->width() - 1, y), QPoint(bar->width() / 2, y), QPoint(10, y), QPoint(0, y) }, 30);
    rig->clock.advance(500);
    QCOMPARE(page->picker()->color().alpha(), 0);
    QCoreApplication::processEvents();
    // An empty `written` means no write at all and the stored text unchanged. Otherwise the main
    // store holds exactly `written` and the other window hears it once.
    if (written.isEmpty()) {
        QCOMPARE(writes, 0);
        QCOMPARE(rig->store().get(key), Json(stored.toStdString()));
    } else {
        QCOMPARE(dumpJsonQ(rig->store().get(key)), dumpJsonQ(Json(written.toStdString())));
        QTRY_COMPARE(writes, 1);
    }
}

void TestBasicSettingsPage::nothingWhileDragging()
{
    std::vector<Json> written;
    rig->store().watch(settings::fontColor, rig->page(), [&](const Json& v) { written.push_back(v); });
    BasicSettingsPage* page = rig->page();
    QTest::mouseClick(page->fontColorButton(), Qt::LeftButton);
    QWidget* field = page->picker()->saturationField();
    QList<QPoint> path;
    // Twelve points stepping 10 px right and 5 px down, from (10,10) to (120,65).
    for (int i = 0; i < 12; ++i) {
        path << QPoint(10 + i * 10, 10 + i * 5);
    }
    // Twelve moves 60 ms apart: the movement never rests for 100 ms.
    QTest::mousePress(field, Qt::LeftButton, {}, path.front());
    for (const QPoint& at : path.mid(1)) {
        // Eleven moves add up to 660 ms of dragging with no write.
        rig->clock.advance(60);
        QMouseEvent move(
            QEvent::MouseMove, at, field->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &move);
    }
    QVERIFY(written.empty());
    // The pointer rests (still pressed): 100 ms later the choice completes once.
    rig->clock.advance(100);
    QCOMPARE(written.size(), std::size_t(1));
    // The single write is the picker's colour as `QColor::name()` gives it, which is "#" and six
    // lowercase hex digits.
    QCOMPARE(written[0], Json(page->picker()->color().name().toStdString()));
    QVERIFY(QRegularExpression(QStringLiteral("^#[0-9a-f]{6}$"))
                .match(QString::fromStdString(written[0].get<std::string>()))
                .hasMatch());
    QTest::mouseRelease(field, Qt::LeftButton, {}, path.back());
    // Releasing and resting 500 ms more adds no second write, since the colour has not changed
    // since it completed.
    rig->clock.advance(500);
    QCOMPARE(written.size(), std::size_t(1));
}

void TestBasicSettingsPage::pickerFields()
{
    BasicSettingsPage* page = rig->page();
    QTest::mouseClick(page->fontColorButton(), Qt::LeftButton);
    ColorPicker* picker = page->picker();
    // The hex entry shows six uppercase digits without "#". Black is the font colour's default.
    QCOMPARE(picker->entry(ColorPicker::Hex)->text(), QStringLiteral("000000"));
    QLineEdit* red = picker->entry(ColorPicker::Red);
    // Selecting everything first makes the typed text replace the old value.
    red->selectAll();
    QTest::keyClicks(red, QStringLiteral("200"));
    QCOMPARE(picker->color(), QColor(200, 0, 0));
    // 200 is 0xC8, so red 200 reads "C80000".
    QCOMPARE(picker->entry(ColorPicker::Hex)->text(), QStringLiteral("C80000"));
    // Dragging the "G" label 30 px to the right adds 30.
    QWidget* label = picker->entryLabel(ColorPicker::Green);
    // The label moves 30 px in 10 ms steps, 20 ms in all, so the red edit and this drag complete
    // as one choice.
    drag(label, { QPoint(2, 5), QPoint(12, 5), QPoint(32, 5) }, 10);
    QCOMPARE(picker->color(), QColor(200, 30, 0));
    QCOMPARE(picker->entry(ColorPicker::Green)->text(), QStringLiteral("30"));
    rig->clock.advance(ColorPicker::kCompletionMs);
    // 30 is 0x1e, so the completed colour is stored as "#c81e00".
    QCOMPARE(rig->store().get(settings::fontColor), Json("#c81e00"));
    QLineEdit* hex = picker->entry(ColorPicker::Hex);
    hex->selectAll();
    // Uppercase hex typed into the entry is stored in lowercase once it completes.
    QTest::keyClicks(hex, QStringLiteral("4A90E2"));
    rig->clock.advance(ColorPicker::kCompletionMs);
    QCOMPARE(rig->store().get(settings::fontColor), Json("#4a90e2"));
}

void TestBasicSettingsPage::pickerHue_data()
{
    // From the stored "fontColor" `start`, one choice in the picker; then, 100 ms later, the stored
    // colour (in hue, saturation and brightness, within `tolerance` degrees / hundredths) and the
    // hue the saturation/brightness field is painted in.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("action"); // preset index, hex text, hue-bar fraction, field point
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("tolerance"); // 0: the stored text exactly
    QTest::addColumn<int>("fieldHue");
    // Preset 8 from black. The hue-bar rows keep the start's saturation and brightness. For
    // example, #4a90e2 (max 226, min 74) moved to hue 120 gives r 74, g 226, b 74, that is
    // #4ae24a.
    QTest::newRow("preset #4A90E2") << "#000000"
                                    << "preset"
                                    << "8"
                                    << "#4a90e2" << 0 << 212;
    QTest::newRow("hex 7ED321") << "#000000"
                                << "hex"
                                << "7ED321"
                                << "#7ed321" << 0 << 89;
    QTest::newRow("hue bar, green third") << "#4a90e2"
                                          << "hue"
                                          << "0.3333"
                                          << "#4ae24a" << 3 << 120;
    QTest::newRow("hue bar, blue two thirds") << "#e25e5e"
                                              << "hue"
                                              << "0.6667"
                                              << "#5e5ee2" << 3 << 240;
    // The yellow preset, then a point in the field: its hue stays yellow.
    QTest::newRow("field after the yellow preset") << "#000000"
                                                   << "field"
                                                   << "0.75,0.25"
                                                   << "#bfb430" << 3 << 55;
}

void TestBasicSettingsPage::pickerHue()
{
    QFETCH(QString, start);
    QFETCH(QString, action);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    QFETCH(int, tolerance);
    QFETCH(int, fieldHue);
    // The start colour is stored before the picker opens, so the picker begins at it.
    rig->store().set(settings::fontColor, start.toStdString());
    BasicSettingsPage* page = rig->page();
    QTest::mouseClick(page->fontColorButton(), Qt::LeftButton);
    ColorPicker* picker = page->picker();
    QVERIFY(picker);
    if (action == QLatin1String("preset")) {
        QTest::mouseClick(picker->preset(value.toInt()), Qt::LeftButton);
    } else if (action == QLatin1String("hex")) {
        QLineEdit* hex = picker->entry(ColorPicker::Hex);
        hex->selectAll();
        QTest::keyClicks(hex, value);
    } else if (action == QLatin1String("hue")) {
        QWidget* bar = picker->hueBar();
        // Clicks at the given fraction of the bar's width, at mid height. For example, 0.3333 of a
        // 300 px bar is x 100.
        QTest::mouseClick(bar, Qt::LeftButton, {},
            QPoint(int(std::lround(value.toDouble() * bar->width())), bar->height() / 2));
    } else {
        QTest::mouseClick(picker->preset(2), Qt::LeftButton); // #F8E71C
        // Lets the yellow preset complete first, so the drag starts from it and the later write
        // holds only the field's choice.
        rig->clock.advance(ColorPicker::kCompletionMs);
        const QStringList xy = value.split(QLatin1Char(','));
        QWidget* field = picker->saturationField();
        const QPoint at(int(std::lround(xy[0].toDouble() * field->width())),
            int(std::lround(xy[1].toDouble() * field->height())));
        // The drag ends on the target point, coming from 20 px up and to the left.
        drag(field, { at - QPoint(20, 20), at - QPoint(10, 10), at }, 30);
    }
    rig->clock.advance(ColorPicker::kCompletionMs);
    const Json written = rig->store().get(settings::fontColor);
    QVERIFY(written.is_string());
    const QString text = QString::fromStdString(written.get<std::string>());
    if (tolerance == 0) {
        QCOMPARE(text, stored);
    } else {
        const QColor got(text);
        const QColor want(stored);
        // Hue differences are in degrees; saturation and brightness differences are in hundredths.
        QVERIFY2(std::abs(got.hsvHue() - want.hsvHue()) <= tolerance
                && std::abs(got.hsvSaturationF() - want.hsvSaturationF()) * 100 <= tolerance
                && std::abs(got.valueF() - want.valueF()) * 100 <= tolerance,
            qPrintable(QStringLiteral("stored %1, expected about %2").arg(text, stored)));
    }
    // Only when the environment variable names a folder, the popover is saved there, named after
    // the data tag with spaces turned into dashes.
    const QString folder = qEnvironmentVariable("KAVRO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        const QString name
            = QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        QVERIFY(
            page->popover()->grab().save(QDir(folder).filePath(QStringLiteral("picker-%1.png").arg(name))));
    }
    // The field's top-right corner is the pure hue.
    QWidget* field = picker->saturationField();
    // The top-right pixel of the field's own grab must be within 3 degrees of `fieldHue`.
    const QColor corner = field->grab().toImage().pixelColor(field->width() - 1, 0);
    QVERIFY2(std::abs(corner.hsvHue() - fieldHue) <= 3,
        qPrintable(
            QStringLiteral("field painted in hue %1, expected %2").arg(corner.hsvHue()).arg(fieldHue)));
}

void TestBasicSettingsPage::escapeClosesThePopover()
{
    BasicSettingsPage* page = rig->page();
    QTest::mouseClick(page->fontColorButton(), Qt::LeftButton);
    QTest::mouseClick(page->picker()->preset(8), Qt::LeftButton);
    rig->clock.advance(ColorPicker::kCompletionMs);
    // A QPointer turns null when the popover is deleted, so QTRY_VERIFY waits for the deletion
    // that Escape starts.
    QPointer<QFrame> popover = page->popover();
    QTest::keyClick(popover.data(), Qt::Key_Escape);
    QTRY_VERIFY(!popover);
    // A choice completed before Escape stays stored.
    QCOMPARE(rig->store().get(settings::fontColor), Json("#4a90e2"));
}

void TestBasicSettingsPage::popoverStaysOnScreen_data()
{
    // Where the colour button is put on the screen, and where the popover then goes.
    QTest::addColumn<bool>("low"); // the button's bottom 25 px above the screen's, else its top 60 px below
    QTest::addColumn<bool>("right"); // the button's left 60 px from the screen's right, else 60 px in
    // Whether the popover is expected below the button. Otherwise it is expected above it.
    QTest::addColumn<bool>("below");
    QTest::newRow("room below") << false << false << true;
    QTest::newRow("low window: above the button") << true << false << false;
    QTest::newRow("at the right edge: moved left") << false << true << true;
    QTest::newRow("low, at the right edge") << true << true << false;
}

void TestBasicSettingsPage::popoverStaysOnScreen()
{
    QFETCH(bool, low);
    QFETCH(bool, right);
    QFETCH(bool, below);
    QPushButton* button = rig->page()->backgroundColorButton();
    const QRect screen = button->screen()->availableGeometry();
    // The global point where the button's top-left should end up.
    const QPoint target(right ? screen.right() - 60 : screen.left() + 60,
        low ? screen.bottom() - 25 - button->height() : screen.top() + 60);
    // Moves the window by the gap between that point and the button's present position.
    rig->main->move(rig->main->pos() + target - button->mapToGlobal(QPoint(0, 0)));
    // Within the few pixels of a window frame.
    QTRY_VERIFY((button->mapToGlobal(QPoint(0, 0)) - target).manhattanLength() <= 4);
    QTest::mouseClick(button, Qt::LeftButton);
    QFrame* popover = rig->page()->popover();
    QVERIFY(popover);
    const QRect at = popover->geometry();
    // The whole popover must lie inside the screen's available area.
    QVERIFY2(screen.contains(at),
        qPrintable(QStringLiteral("popover at %1,%2 %3x%4 on a screen of %5x%6")
                       .arg(at.x())
                       .arg(at.y())
                       .arg(at.width())
                       .arg(at.height())
                       .arg(screen.width())
                       .arg(screen.height())));
    const QRect buttonAt(button->mapToGlobal(QPoint(0, 0)), button->size());
    if (below) {
        // QRect's bottom is inclusive, so bottom + 1 is the first row under the button. The
        // popover keeps a 4 px gap below it, or the same gap above it in the other branch.
        QCOMPARE(at.top(), buttonAt.bottom() + 1 + 4);
    } else {
        QCOMPARE(at.bottom() + 1 + 4, buttonAt.top());
    }
    // At the right edge, the popover's right side meets the screen's. For example, with right() at
    // 1919, a 260 px wide popover starts at 1660.
    QCOMPARE(at.left(), right ? screen.right() + 1 - at.width() : buttonAt.left());
    // It works there as anywhere.
    QTest::mouseClick(rig->page()->picker()->preset(4), Qt::LeftButton);
    rig->clock.advance(ColorPicker::kCompletionMs);
    QCOMPARE(rig->store().get(settings::backgroundColor), Json("#7ed321"));
}

void TestBasicSettingsPage::preview()
{
    BasicSettingsPage* page = rig->page();
    // A stored note exists before the preview opens.
    rig->store().set(settings::note, Json::parse(R"({"type":"doc","content":[{"type":"paragraph"}]})"));
    QCOMPARE(page->previewButton()->text(), QStringLiteral("打开预览窗口"));
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    // Open, but not yet reported as created: the label waits for the notice.
    QVERIFY(rig->windows.window(QStringLiteral("note")));
    QVERIFY(!rig->store().has(settings::note));
    QCOMPARE(page->previewButton()->text(), QStringLiteral("打开预览窗口"));
    // The label changes only after the creation notice is processed.
    QTRY_COMPARE(page->previewButton()->text(), QStringLiteral("关闭预览窗口"));
    QVERIFY(page->previewMark());
    auto* view = qobject_cast<PrompterView*>(rig->windows.window(QStringLiteral("note"))->view().screen());
    QVERIFY(view);
    QCOMPARE(encodeTree(view->shownTree()), encodeTree(defaultNoteDocument()));
    // The preview window is excluded from capture exactly once, through the content-protection
    // command.
    QTRY_COMPARE(rig->protection.excluded, 1);

    // Closing through the page.
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    // Closing through the page changes the label at once, while the window itself goes only after
    // events run.
    QCOMPARE(page->previewButton()->text(), QStringLiteral("打开预览窗口"));
    QTRY_VERIFY(!rig->windows.window(QStringLiteral("note")));

    // Opened again and closed by the prompter's own close button: the mark goes too.
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    QTRY_VERIFY(page->previewMark());
    auto* again = qobject_cast<PrompterView*>(rig->windows.window(QStringLiteral("note"))->view().screen());
    // Closing from the prompter's own button clears the mark and label at once, like closing
    // through the page.
    QTest::mouseClick(again->closeButton(), Qt::LeftButton);
    QVERIFY(!page->previewMark());
    QCOMPARE(page->previewButton()->text(), QStringLiteral("打开预览窗口"));
    QTRY_VERIFY(!rig->windows.window(QStringLiteral("note")));
}

QTEST_MAIN(TestBasicSettingsPage)
#include "TestBasicSettingsPage.moc"
