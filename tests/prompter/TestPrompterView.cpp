/*
 * Qt Test cases that drive a PrompterView with a virtual clock and check what it shows, how it
 * plays and what it writes back to settings. Each case builds a Fixture: two SettingsStore objects
 * over one temporary settings file, so writes made through the second one stand in for another
 * window and reach the view only after queued events are processed. Playback, animations and the
 * countdown all run on the VirtualClock, so every timing check is exact in milliseconds rather
 * than waiting on real time. Rendering checks paint the scroll area into a QImage and count pixels
 * by brightness.
 */
#include "host/SettingsStore.h"
#include "notes/NoteSettings.h"
#include "prompter/PlaybackEngine.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/ControlBar.h"
#include "prompter/widgets/CountdownOverlay.h"
#include "prompter/widgets/EyeLineGuide.h"
#include "prompter/widgets/ProgressStrip.h"
#include "prompter/widgets/PrompterScrollArea.h"
#include "prompter/widgets/PrompterView.h"
#include "prompter/widgets/ValueSlider.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QWindow>
#include <QtMath>

using namespace kavro;

namespace {

// A tree of `paragraphs` paragraphs, each one line of text.
Json longTree(int paragraphs)
{
    // The heading comes first, so the opening line of the text is always the heading, which the
    // mirrored-layout case looks for near the free space.
    Json content = Json::array();
    content.push_back({ { "type", "heading" }, { "attrs", { { "level", 1 } } },
        { "content", { { { "type", "text" }, { "text", "标题" } } } } });
    // Each paragraph's text carries its index, so a test can tell which tree is shown by checking
    // the last line, as with index 149 for 150 paragraphs.
    for (int i = 0; i < paragraphs; ++i) {
        content.push_back({ { "type", "paragraph" },
            { "content", { { { "type", "text" }, { "text", "第" + std::to_string(i) + "行" } } } } });
    }
    return Json { { "type", "doc" }, { "content", content } };
}

// Shared setup: start() must be called after any settings a case wants in place, because the view
// reads the store when it is built.
struct Fixture {
    test::TempSettings settings;
    // The view is built on this store; cases may replace it with a fresh store when raw values are
    // written behind its back.
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    // A second store on the same settings; writes here are seen by the view only through queued
    // change notices, which deliver() processes.
    std::unique_ptr<SettingsStore> otherWindow = settings.makeStore();
    test::VirtualClock clock;
    std::unique_ptr<PrompterView> view;
    bool countdown = false; // playback starts at once unless a test asks for the 3-2-1

    // The default 600x400 size gives a 200 px trailing block (half the height) in the layout
    // checks.
    void start(QSize size = QSize(600, 400))
    {
        // Countdown is on by default in the settings, so it is switched off before the view exists
        // unless the case sets countdown.
        if (!countdown) {
            store->set(settings::countdown, false);
        }
        view = std::make_unique<PrompterView>(*store, clock);
        view->resize(size);
        view->show();
        // Waits until the window is really exposed, so geometry, layout and scroll bar range are
        // final before a case reads them.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    // Lets the other window's notices arrive (they are queued).
    void deliver() { QCoreApplication::processEvents(); }
};

// Maps a short name to one observable value of the view, so the data-driven live-update case can
// compare before and after with one column; any other name gives an invalid QVariant.
QVariant observe(const PrompterView& view, const QString& what)
{
    if (what == "fontPx") {
        return view.fontPixelSize();
    }
    if (what == "textColor") {
        return view.textColor();
    }
    if (what == "background") {
        // A view without a background yields the string "none", so "no background" can be one
        // row's expected value.
        return view.background() ? QVariant(*view.background()) : QVariant(QStringLiteral("none"));
    }
    if (what == "alphaSlider") {
        return view.controlBar()->alphaSlider()->value();
    }
    if (what == "speedSlider") {
        return view.controlBar()->speedSlider()->value();
    }
    if (what == "interval") {
        // Reports the engine interval the current speed would give, not the running timer, so it
        // works while paused.
        return PlaybackEngine::timerIntervalForSpeed(view.speed());
    }
    if (what == "text") {
        return view.document().toPlainText();
    }
    return {};
}

// Builds a colour with a fractional alpha, matching how the view stores background opacity.
QColor rgba(int r, int g, int b, double a)
{
    QColor c(r, g, b);
    c.setAlphaF(float(a));
    return c;
}

} // namespace

class TestPrompterView : public QObject {
    Q_OBJECT
private slots:
    void emptyStoreShowsDefaults();
    void noteValue_data();
    void noteValue();
    void followsOtherWindowsLive_data();
    void followsOtherWindowsLive();
    void noteChangeKeepsPlaying();
    void slidersWriteSettings();
    void playsToTheMiddleAndStops();
    void shortTextStopsAtFirstTick();
    void playButtonAtEndJumpsToTop();
    void actionsAndProgress();
    void controlBarSlides();
    void pressesMoveTheWindowOnlyFromTheText();
    void pressWithoutDragLeavesTheWindowToADoublePress();
    void closeButtonRequestsClose();
    void mirroredOpeningLinesClearTheControlBar_data();
    void mirroredOpeningLinesClearTheControlBar();
    void closeButtonBesideTheScrollBar();
    void hoveredButtonsDrawNoBox_data();
    void hoveredButtonsDrawNoBox();
    void cueNotesAreDimmedAndSmaller();
    void endsAtTheEyeLine_data();
    void endsAtTheEyeLine();
    void controlBarTellsTimePlayedAndLeft();
    void speedKeysStepTheSpeed();
    void countdownBeforePlayingFromTheTop();
};

// With nothing stored, the view shows the built-in note and default look: black 14 px text, white
// background at alpha 0.5, sliders at 50 and 60, paused, control bar shown.
void TestPrompterView::emptyStoreShowsDefaults()
{
    Fixture f;
    f.start();
    QVERIFY(f.view->document().toPlainText().startsWith(QStringLiteral("Kavro提词器")));
    QCOMPARE(f.view->textColor(), QColor(0, 0, 0));
    QCOMPARE(f.view->fontPixelSize(), 14);
    QCOMPARE(f.view->background(), std::optional<QColor>(rgba(255, 255, 255, 0.5)));
    QCOMPARE(f.view->controlBar()->alphaSlider()->value(), 50);
    QCOMPARE(f.view->controlBar()->speedSlider()->value(), 60);
    QVERIFY(!f.view->isPlaying());
    QVERIFY(f.view->controlBar()->isShown());
    QCOMPARE(f.view->progress(), 0.0);
    // The view's own palette is dark (white window text) regardless of the text colour used for
    // the note.
    QCOMPARE(f.view->palette().color(QPalette::WindowText), QColor(255, 255, 255)); // dark palette
    f.view->togglePlay();
    // The default speed of 0.6 (slider 60) gives a 40 ms tick; many cases below rely on this 40 ms
    // per pixel.
    QCOMPARE(f.view->engine().timerInterval(), 40);
}

// Rows pair a raw stored note with the plain text expected on screen; the first three fall back to
// the built-in note, the rest show an empty document.
void TestPrompterView::noteValue_data()
{
    QTest::addColumn<QString>("stored"); // raw stored JSON text; empty = absent
    QTest::addColumn<QString>("shown");
    const QString defaultText
        = QString::fromUtf8("Kavro提词器\nKavro提词器是一款直播录课辅助提词工具，在录屏或直播时，"
                            "提词器内容仅自己可以查看，录制的视频成片或直播画面中不会展示。");
    QTest::newRow("absent") << "" << defaultText;
    QTest::newRow("empty string") << R"("")" << defaultText;
    QTest::newRow("null") << "null" << defaultText;
    // Marks such as highlight keep their text; only the words reach the plain text.
    QTest::newRow("a tree")
        << R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","marks":[{"type":"highlight"}],"text":"高亮"}]}]})"
        << "高亮";
    // An unknown node type contributes nothing, so the document ends up empty rather than falling
    // back to the default note.
    QTest::newRow("unknown node type") << R"({"type":"doc","content":[{"type":"video"}]})"
                                       << "";
    QTest::newRow("empty text node")
        << R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":""}]}]})"
        << "";
    // A stored value that is valid JSON but not a tree also gives an empty document, unlike null
    // or an empty string.
    QTest::newRow("a number") << "42"
                              << "";
    QTest::newRow("text that is not a tree") << R"("hello")"
                                             << "";
}

// Writes the raw text straight into the settings file, bypassing JSON typing, to check how the
// view reads odd or broken values.
void TestPrompterView::noteValue()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    Fixture f;
    if (!stored.isEmpty()) {
        f.settings.storeRaw("note", stored.toStdString());
        // A new store is made after the raw write so it reads the value from the file; the
        // fixture's first store was built before the write.
        f.store = f.settings.makeStore();
    }
    f.start();
    QCOMPARE(f.view->document().toPlainText(), shown);
    if (shown.isEmpty()) {
        // An empty QTextDocument still has one block, so an empty note is checked as exactly one
        // empty paragraph.
        QCOMPARE(f.view->document().blockCount(), 1); // one empty paragraph
    }
}

// Each row writes one key from the other window and names the observable that must change to the
// expected value.
void TestPrompterView::followsOtherWindowsLive_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("font size") << "fontSize"
                               << "30"
                               << "fontPx" << QVariant(30);
    // Fractional font sizes are rounded to whole pixels: 17.6 shows as 18.
    QTest::newRow("font size fractional") << "fontSize"
                                          << "17.6"
                                          << "fontPx" << QVariant(18);
    QTest::newRow("font colour") << "fontColor"
                                 << R"("#ff8000")"
                                 << "textColor" << QVariant(QColor(255, 128, 0));
    QTest::newRow("font colour transparent") << "fontColor"
                                             << R"("transparent")"
                                             << "textColor" << QVariant(QColor(0, 0, 0, 0));
    // A colour string that cannot be parsed gives white text, not the black default.
    QTest::newRow("font colour unusable is white") << "fontColor"
                                                   << R"("nonsense")"
                                                   << "textColor" << QVariant(QColor(255, 255, 255));
    QTest::newRow("background colour") << "backgroundColor"
                                       << R"("#102030")"
                                       << "background" << QVariant(rgba(0x10, 0x20, 0x30, 0.5));
    QTest::newRow("background transparent") << "backgroundColor"
                                            << R"("transparent")"
                                            << "background" << QVariant(QStringLiteral("none"));
    // Like transparent, #fff leaves the view with no background at all, while other colours keep
    // the current alpha of 0.5.
    QTest::newRow("background #fff") << "backgroundColor"
                                     << R"("#fff")"
                                     << "background" << QVariant(QStringLiteral("none"));
    // A hash with no hex pairs reads as black at the current alpha.
    QTest::newRow("background without pairs is black") << "backgroundColor"
                                                       << R"("#")"
                                                       << "background" << QVariant(rgba(0, 0, 0, 0.5));
    QTest::newRow("alpha") << "backgroundAlpha"
                           << "0.2"
                           << "background" << QVariant(rgba(255, 255, 255, 0.2));
    // The alpha slider shows hundredths, so 0.2 puts it at 20.
    QTest::newRow("alpha moves its slider") << "backgroundAlpha"
                                            << "0.2"
                                            << "alphaSlider" << QVariant(20);
    QTest::newRow("alpha 0") << "backgroundAlpha"
                             << "0"
                             << "background" << QVariant(rgba(255, 255, 255, 0));
    // Speed 0.46 gives a 53 ms interval, checked through the interval the speed maps to rather
    // than the running timer.
    QTest::newRow("speed") << "speed"
                           << "0.46"
                           << "interval" << QVariant(qint64(53));
    QTest::newRow("speed moves its slider") << "speed"
                                            << "0.46"
                                            << "speedSlider" << QVariant(46);
    QTest::newRow("note")
        << "note"
        << R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"新"}]}]})"
        << "text" << QVariant(QStringLiteral("新"));
}

// Checks both that the value changes and that it does not change until queued events are
// delivered.
void TestPrompterView::followsOtherWindowsLive()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, what);
    QFETCH(QVariant, expected);
    Fixture f;
    f.start();
    const QVariant before = observe(*f.view, what);
    // Guards against a row whose expected value is already the default, which would pass without
    // any update.
    QVERIFY(before != expected);
    const std::string name = key.toStdString();
    // The key is built from the row's name so one case covers every setting; name must outlive the
    // SettingKey since the key holds its c_str pointer.
    f.otherWindow->set(SettingKey { name.c_str(), nullptr }, *parseJson(value));
    QCOMPARE(observe(*f.view, what), before); // notices arrive queued, not inside the writer's call
    f.deliver();
    QCOMPARE(observe(*f.view, what), expected);
}

// Replacing the note while playing keeps playback running and keeps the scroll offset, so the
// presenter does not lose their place.
void TestPrompterView::noteChangeKeepsPlaying()
{
    Fixture f;
    f.store->set(settings::note, longTree(200));
    f.start();
    f.view->togglePlay();
    // At 40 ms per tick and one pixel per tick, 400 ms moves the text 10 px.
    f.clock.advance(400);
    const int offset = f.view->scrollBar()->value();
    QCOMPARE(offset, 10);
    f.otherWindow->set(settings::note, longTree(150));
    f.deliver();
    QVERIFY(f.view->isPlaying());
    QVERIFY(f.view->document().toPlainText().endsWith(QStringLiteral("第149行")));
    // The offset is kept as a pixel position even though the new tree is shorter.
    QCOMPARE(f.view->scrollBar()->value(), offset);
    f.clock.advance(40);
    // One more 40 ms tick moves one more pixel, so the engine kept its pace across the note
    // change.
    QCOMPARE(f.view->scrollBar()->value(), offset + 1);
}

// Slider moves write their values to the store at once and the other window sees them after
// delivery.
void TestPrompterView::slidersWriteSettings()
{
    Fixture f;
    f.start();
    ValueSlider* alpha = f.view->controlBar()->alphaSlider();
    ValueSlider* speed = f.view->controlBar()->speedSlider();
    alpha->setFocus();
    // One Left step lowers the alpha slider from 50 to 49, stored as 0.49, and the value bubble
    // shows it with two decimals.
    QTest::keyClick(alpha, Qt::Key_Left);
    QVERIFY(f.store->get(settings::backgroundAlpha) == Json(0.49));
    QCOMPARE(f.view->background()->alphaF(), rgba(0, 0, 0, 0.49).alphaF());
    QVERIFY(alpha->bubbleVisible());
    QCOMPARE(alpha->bubbleText(), QStringLiteral("0.49"));
    alpha->setValue(0);
    QVERIFY(f.store->get(settings::backgroundAlpha) == Json(0.0));

    f.view->togglePlay();
    // Speed 1.00 would give a 0 ms period, so the engine clamps to its shortest interval instead.
    QTest::keyClick(speed, Qt::Key_End); // 1.00: the computed period is 0 ms
    QVERIFY(f.store->get(settings::speed) == Json(1.0));
    QCOMPARE(f.view->engine().timerInterval(), PlaybackEngine::kShortestIntervalMs);
    speed->setValue(25);
    QVERIFY(f.store->get(settings::speed) == Json(0.25));
    // Speed 0.25 gives 75 ms, and the running timer takes it without pausing.
    QCOMPARE(f.view->engine().timerInterval(), 75); // applied during playback at once
    // The slider's minimum is 1, so setting 0 stores 0.01 rather than a stopped speed.
    speed->setValue(0); // below the range: the slider stops at 0.01
    QVERIFY(f.store->get(settings::speed) == Json(0.01));

    // The other window sees the writes.
    f.deliver();
    QVERIFY(f.otherWindow->get(settings::speed) == Json(0.01));
    QVERIFY(f.otherWindow->get(settings::backgroundAlpha) == Json(0.0));
}

// Playback scrolls one pixel per tick until the last line reaches the middle of the window, then
// stops on the next tick.
void TestPrompterView::playsToTheMiddleAndStops()
{
    Fixture f;
    f.store->set(settings::note, longTree(40));
    f.start(QSize(500, 400));
    QScrollBar* bar = f.view->scrollBar();
    const int textHeight = f.view->scrollArea()->textHeight();
    QVERIFY(textHeight > 200);
    QCOMPARE(textHeight, qCeil(f.view->document().size().height()));
    // The trailing block is half the window height: 400 / 2 = 200.
    QCOMPARE(f.view->scrollArea()->trailingHeight(), 200);
    // scrollHeight - clientHeight: the text plus half the window, minus the window.
    QCOMPARE(bar->maximum(), textHeight + 200 - f.view->scrollArea()->viewport()->height());
    QSignalSpy playing(f.view.get(), &PrompterView::playingChanged);
    f.view->togglePlay();
    // maximum ticks of 40 ms each bring the bar exactly to its maximum; playback is still on
    // because stopping happens on the next tick.
    f.clock.advance(qint64(bar->maximum()) * 40);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(f.view->isPlaying());
    // This tick finds nothing left to scroll and stops, so playingChanged fires twice in all:
    // start and stop.
    f.clock.advance(40);
    QVERIFY(!f.view->isPlaying());
    QCOMPARE(playing.size(), 2);
    // The play button's tooltip switches back to the play label once playback stops.
    QCOMPARE(f.view->controlBar()->playButton()->toolTip(), QStringLiteral("播放"));
    // The last line now stands at the middle of the window.
    const int lastLineBottom = textHeight - bar->value();
    // textHeight minus the offset is where the text ends in the window; with a 200 px trailing
    // block that lands within a pixel of 200, the middle.
    QVERIFY(qAbs(lastLineBottom - 200) <= 1);
    QCOMPARE(f.view->progress(), 100.0);
    // The progress strip animates towards the progress value, so its shown value matches only
    // after its transition time.
    f.clock.advance(ProgressStrip::kTransitionMs);
    QCOMPARE(f.view->progressStrip()->shownProgress(), 100.0);
}

// In a 600 px window the default note fits, so the scroll range is 0 and playback ends at the
// first tick without moving.
void TestPrompterView::shortTextStopsAtFirstTick()
{
    Fixture f;
    f.start(QSize(500, 600));
    QCOMPARE(f.view->scrollBar()->maximum(), 0);
    f.view->togglePlay();
    QVERIFY(f.view->isPlaying());
    f.clock.advance(40);
    QVERIFY(!f.view->isPlaying());
    QCOMPARE(f.view->scrollBar()->value(), 0);
}

// Pressing play at the end jumps back to the top before playing, and pausing keeps the current
// offset.
void TestPrompterView::playButtonAtEndJumpsToTop()
{
    Fixture f;
    f.store->set(settings::note, longTree(40));
    f.start();
    QScrollBar* bar = f.view->scrollBar();
    bar->setValue(bar->maximum());
    QToolButton* play = f.view->controlBar()->playButton();
    play->click();
    // The jump to the top is immediate; with countdown off, playback starts from 0 at once.
    QCOMPARE(bar->value(), 0); // at once, no animation
    QVERIFY(f.view->isPlaying());
    QCOMPARE(play->toolTip(), QStringLiteral("暂停"));
    f.clock.advance(80);
    // Two 40 ms ticks move 2 px.
    QCOMPARE(bar->value(), 2);
    play->click();
    QVERIFY(!f.view->isPlaying());
    QCOMPARE(bar->value(), 2);
}

// forward and backward each animate by 100 px; reset pauses and animates back to the top.
void TestPrompterView::actionsAndProgress()
{
    Fixture f;
    f.store->set(settings::note, longTree(80));
    f.start();
    QScrollBar* bar = f.view->scrollBar();
    const int maximum = bar->maximum();
    QVERIFY(maximum > 300);
    f.view->forward();
    // A second forward while the first is still animating adds to its target, so the two end at
    // 200 rather than 100.
    f.view->forward(); // the second adds to where the first is heading
    f.clock.advance(1000);
    QCOMPARE(bar->value(), 200);
    f.view->backward();
    f.clock.advance(1000);
    QCOMPARE(bar->value(), 100);
    // Progress is the offset as a percentage of the scroll range: 100 * 100 / maximum.
    QCOMPARE(f.view->progress(), 100.0 * 100 / maximum);
    QVERIFY(!f.view->isPlaying());

    f.view->togglePlay();
    f.clock.advance(400);
    // From 100, ten 40 ms ticks add 10 px, giving 110.
    QCOMPARE(bar->value(), 110);
    f.view->reset();
    QVERIFY(!f.view->isPlaying());
    f.clock.advance(100);
    // After 100 ms of the reset animation the offset lies strictly between the start and the top.
    QVERIFY(bar->value() > 0 && bar->value() < 110); // smooth, not a jump
    f.clock.advance(1000);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(f.view->progress(), 0.0);
    f.clock.advance(ProgressStrip::kTransitionMs);
    QCOMPARE(f.view->progressStrip()->shownProgress(), 0.0);
}

// The control bar slides out of sight while playing with the pointer outside, and slides back on
// enter or on pause.
void TestPrompterView::controlBarSlides()
{
    Fixture f;
    f.store->set(settings::note, longTree(80));
    f.start();
    // The view is told the pointer has left, so it does not depend on where the real pointer is.
    QEvent leave(QEvent::Leave); // the pointer starts outside
    QCoreApplication::sendEvent(f.view.get(), &leave);
    ControlBar* bar = f.view->controlBar();
    const int shownY = f.view->height() - bar->height();
    QCOMPARE(bar->y(), shownY);
    QVERIFY(bar->isVisible());

    f.view->togglePlay(); // pointer outside, playing: the bar leaves
    QVERIFY(!bar->isShown());
    // Just before the exit animation ends the bar is still visible and somewhere between its shown
    // position and the bottom edge.
    f.clock.advance(ControlBar::kExitMs - 20);
    QVERIFY(bar->isVisible());
    QVERIFY(bar->y() > shownY && bar->y() < f.view->height());
    f.clock.advance(20);
    QVERIFY(!bar->isVisible());
    // Once the exit ends the bar is hidden and parked just below the window.
    QCOMPARE(bar->y(), f.view->height());

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(f.view.get(), &enter);
    // An enter event marks the pointer inside and makes the bar visible at once, before its
    // slide-in completes.
    QVERIFY(f.view->pointerInside());
    QVERIFY(bar->isVisible());
    f.clock.advance(ControlBar::kEnterMs);
    QCOMPARE(bar->y(), shownY);

    QCoreApplication::sendEvent(f.view.get(), &leave);
    f.clock.advance(ControlBar::kExitMs);
    QVERIFY(!bar->isVisible());
    // Pausing with the pointer still outside brings the bar back too.
    f.view->togglePlay(); // paused by shortcut: back again
    f.clock.advance(ControlBar::kEnterMs);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->y(), shownY);
}

// A left drag moves the window when it starts on text or on the bare area below the trailing
// block, but not from the trailing block, the control bar, the progress strip or with the right
// button.
void TestPrompterView::pressesMoveTheWindowOnlyFromTheText()
{
    Fixture f;
    // In a 600 px window the short default note leaves room below the trailing block for the bare
    // area.
    f.start(QSize(500, 600)); // short text: text, then the empty block, then bare scroll area
    QSignalSpy moves(f.view.get(), &PrompterView::moveRequested);
    QSignalSpy maximize(f.view.get(), &PrompterView::maximizeToggleRequested);
    // Through the window, so that the press lands on whatever widget is under the point.
    QWindow* window = f.view->windowHandle();
    // A press and a short drag with the button held: the move starts only once the pointer travels.
    const auto press = [&](QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(window, button, {}, at);
        // Moving two pixels past the threshold is what turns the press into a window move.
        const QPoint to = at + QPoint(PrompterScrollArea::kMoveThresholdPx + 2, 0);
        QTest::mouseMove(window, to);
        QTest::mouseRelease(window, button, {}, to);
    };
    PrompterScrollArea* area = f.view->scrollArea();
    const int textHeight = area->textHeight();
    const QPoint onText(f.view->width() / 2, 20);
    // The press lands on the viewport itself, so the scroll area's hit test decides what the point
    // is over.
    QCOMPARE(f.view->childAt(onText), area->viewport());
    QCOMPARE(area->hitAt(onText), PrompterScrollArea::Hit::Text);
    press(onText);
    QCOMPARE(moves.size(), 1);

    const QPoint onBlock(f.view->width() / 2, textHeight + 5);
    QCOMPARE(area->hitAt(onBlock), PrompterScrollArea::Hit::TrailingBlock);
    press(onBlock);
    // A drag from the trailing block just below the text does not move the window.
    QCOMPARE(moves.size(), 1);
    press(f.view->controlBar()->geometry().center());
    press(QPoint(50, 1)); // the progress strip
    // None of these three presses moves the window: the control bar, the strip at the top edge,
    // and a right-button drag on the text.
    press(onText, Qt::RightButton);
    QCOMPARE(moves.size(), 1);

    // Below the empty block: bare scroll area, which moves the window too.
    const int bare = textHeight + area->trailingHeight() + 10;
    // The bare point must lie above the control bar, or the press would reach the bar instead.
    QVERIFY(bare < f.view->controlBar()->y());
    QCOMPARE(area->hitAt(QPoint(100, bare)), PrompterScrollArea::Hit::Bare);
    press(QPoint(100, bare));
    QCOMPARE(moves.size(), 2);

    QTest::mouseDClick(window, Qt::LeftButton, {}, onText);
    QCOMPARE(maximize.size(), 1);
    // The double press toggles maximize without starting a move, since it has no drag.
    QCOMPARE(moves.size(), 2);
}

// A press with movement below the threshold starts no move, so the second press of a double press
// still arrives and toggles maximize.
void TestPrompterView::pressWithoutDragLeavesTheWindowToADoublePress()
{
    // On X11 a move started at the first press takes the pointer away, so the second press of a double
    // press never arrived and the window was never maximised.
    Fixture f;
    f.start(QSize(500, 600));
    QSignalSpy moves(f.view.get(), &PrompterView::moveRequested);
    QSignalSpy maximize(f.view.get(), &PrompterView::maximizeToggleRequested);
    QWindow* window = f.view->windowHandle();
    const QPoint onText(f.view->width() / 2, 20);
    QTest::mousePress(window, Qt::LeftButton, {}, onText);
    // Two pixels short of the threshold: not a drag.
    QTest::mouseMove(window, onText + QPoint(PrompterScrollArea::kMoveThresholdPx - 2, 1));
    QCOMPARE(moves.size(), 0); // a tremble of the hand is not a drag
    QTest::mouseRelease(window, Qt::LeftButton, {}, onText);
    QTest::mouseDClick(window, Qt::LeftButton, {}, onText);
    QCOMPARE(maximize.size(), 1);
    QCOMPARE(moves.size(), 0);
    // Moving with no button held after the press ended starts nothing either.
    QTest::mouseMove(window, onText + QPoint(30, 30));
    QCOMPARE(moves.size(), 0);
}

// The close button sits at the top right and a click emits closeRequested once.
void TestPrompterView::closeButtonRequestsClose()
{
    Fixture f;
    f.start();
    QSignalSpy close(f.view.get(), &PrompterView::closeRequested);
    QToolButton* button = f.view->closeButton();
    QCOMPARE(button->geometry().top(), 2);
    // QRect::right() is the last pixel column, so width - 3 leaves two columns between the button
    // and the window edge.
    QCOMPARE(button->geometry().right(), f.view->width() - 3);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(close.size(), 1);
}

namespace {
// Rows of `image` (between `top` and `bottom`, exclusive) holding a pixel of the dark text.
int inkRows(const QImage& image, int top, int bottom)
{
    int rows = 0;
    for (int y = qMax(0, top); y < qMin(image.height(), bottom); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Dark means gray below 96 and nearly opaque, which picks the black text over a
            // transparent or white picture.
            if (qGray(image.pixel(x, y)) < 96 && qAlpha(image.pixel(x, y)) > 200) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}
} // namespace

// The third row puts a 60 px inset across the top, as a notice would.
void TestPrompterView::mirroredOpeningLinesClearTheControlBar_data()
{
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<int>("topInset");
    QTest::newRow("plain") << false << 0;
    QTest::newRow("vertically mirrored") << true << 0;
    QTest::newRow("plain, a notice across the top") << false << 60;
}

// Paints the paused view at the top and checks no text falls under the control bar or the top
// inset, with the heading placed right beside the free space.
void TestPrompterView::mirroredOpeningLinesClearTheControlBar()
{
    // Paused at the top, the lines a presenter checks before going on air must not hide under the
    // control bar (vertically mirrored, the start of the text is at the bottom) or under a notice.
    QFETCH(bool, mirrored);
    QFETCH(int, topInset);
    Fixture f;
    f.store->set(settings::mirrorVertical, mirrored);
    // An opaque white background keeps the background from counting as dark ink.
    f.store->set(settings::backgroundColor, "#ffffff");
    f.store->set(settings::backgroundAlpha, 1.0);
    f.start(QSize(600, 400));
    f.view->setTopInset(topInset);
    QVERIFY(!f.view->isPlaying());
    QVERIFY(f.view->controlBar()->isVisible());
    PrompterScrollArea* area = f.view->scrollArea();
    // The picture starts fully transparent, so only what paintDirect draws can count as ink.
    QImage picture(area->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        // paintDirect draws the viewport content into the painter, including any vertical
        // mirroring.
        area->paintDirect(painter, picture.rect());
    }
    // The control bar's top edge, mapped from view coordinates into the viewport's, so it can be
    // compared with picture rows.
    const int barTop = area->viewport()->mapFrom(f.view.get(), f.view->controlBar()->pos()).y();
    QCOMPARE(inkRows(picture, barTop, picture.height()), 0);
    QCOMPARE(inkRows(picture, 0, topInset), 0);
    // The opening heading is right beside the free space, not pushed out of the view.
    if (mirrored) {
        // Mirrored, the start of the text sits at the bottom, so the heading must fill more than
        // 10 rows just above the bar.
        QVERIFY(inkRows(picture, barTop - 60, barTop) > 10);
    } else {
        QVERIFY(inkRows(picture, topInset, topInset + 60) > 10);
    }
}

// With a visible scroll bar the close button moves left of it; when the text fits again the button
// returns to the window edge.
void TestPrompterView::closeButtonBesideTheScrollBar()
{
    Fixture f;
    f.store->set(settings::note, longTree(200));
    f.start();
    QScrollBar* bar = f.view->scrollBar();
    // QTRY_ waits while processing events, since the scroll bar's visibility is settled after
    // layout.
    QTRY_VERIFY(bar->isVisible());
    const QRect barArea(bar->mapTo(f.view.get(), QPoint(0, 0)), bar->size());
    QToolButton* close = f.view->closeButton();
    QVERIFY2(!close->geometry().intersects(barArea), "the scroll bar's top lies under the close button");
    // The same three-pixel measure as at the edge, now from the scroll bar's left side.
    QCOMPARE(close->geometry().right(), barArea.left() - 3);
    QCOMPARE(close->geometry().top(), 2);
    // Back at the edge when the text fits again.
    f.store->set(settings::note, longTree(1));
    QTRY_VERIFY(!bar->isVisible());
    QTRY_COMPARE(close->geometry().right(), f.view->width() - 3);
}

// Each row applies one built-in Qt style to the control bar to check that hovering draws no panel
// behind the buttons.
void TestPrompterView::hoveredButtonsDrawNoBox_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("windows") << QStringLiteral("Windows");
    QTest::newRow("fusion") << QStringLiteral("Fusion");
}

void TestPrompterView::hoveredButtonsDrawNoBox()
{
    // Hovering play/pause while playing showed a white box over the icon (Windows' hover panel).
    QFETCH(QString, style);
    // The style is owned here and must outlive the widgets that use it, which it does since it is
    // declared before the fixture.
    std::unique_ptr<QStyle> chosen(QStyleFactory::create(style));
    QVERIFY(chosen);
    Fixture f;
    f.start();
    f.view->togglePlay();
    ControlBar* bar = f.view->controlBar();
    for (QWidget* child : bar->findChildren<QWidget*>()) {
        // The style is set on every child widget, since setStyle on the bar alone would not reach
        // its children.
        child->setStyle(chosen.get());
    }
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
        // Marking the button as under the mouse makes the style draw its hover state without
        // moving the real pointer.
        button->setAttribute(Qt::WA_UnderMouse, true);
        const QImage shot = bar->grab(button->geometry()).toImage();
        // Away from the round icon (its corners and edges), nothing bright may show on the dark bar.
        int bright = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                // Only a three-pixel border of each shot is checked, away from the round icon; any
                // pixel there with gray above 140 counts as bright.
                const bool edge = x < 3 || y < 3 || x >= shot.width() - 3 || y >= shot.height() - 3;
                bright += edge && qGray(shot.pixel(x, y)) > 140 ? 1 : 0;
            }
        }
        QVERIFY2(bright == 0, qPrintable(QStringLiteral("%1 bright pixels").arg(bright)));
        button->setAttribute(Qt::WA_UnderMouse, false);
    }
}

// Text in square brackets or full-width brackets is drawn dimmer and smaller than the words to be
// spoken; white 40 px text on an opaque black background makes both measurable.
void TestPrompterView::cueNotesAreDimmedAndSmaller()
{
    Fixture f;
    f.store->set(settings::backgroundColor, "#000000");
    f.store->set(settings::backgroundAlpha, 1.0);
    f.store->set(settings::fontColor, "#ffffff");
    f.store->set(settings::fontSize, 40);
    f.store->set(settings::note,
        Json { { "type", "doc" },
            { "content",
                { { { "type", "paragraph" },
                    { "content",
                        { { { "type", "text" }, { "text", "开始说话[看镜头]继续说话【停顿】" } } } } } } } });
    // A 900 px wide window keeps the whole sentence on the first line, which the cursor positions
    // below rely on.
    f.start(QSize(900, 400));
    const QTextBlock block = f.view->document().firstBlock();
    QCOMPARE(block.text(), QStringLiteral("开始说话[看镜头]继续说话【停顿】"));
    PrompterScrollArea* area = f.view->scrollArea();
    QImage picture(area->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&picture);
        area->paintDirect(painter, picture.rect());
    }
    const QTextLine line = block.layout()->lineAt(0);
    // The block's top-left offset turns line-local cursor positions into picture columns.
    const QPointF origin = f.view->document().documentLayout()->blockBoundingRect(block).topLeft();
    // Brightest pixel and inked rows between two character positions of the line.
    const auto ink = [&](int from, int to) {
        // cursorToX gives the x of a character boundary within the line, so from and to select a
        // span of characters.
        const int left = int(origin.x() + line.cursorToX(from));
        const int right = int(origin.x() + line.cursorToX(to));
        int brightest = 0;
        int rows = 0;
        for (int y = 0; y < picture.height(); ++y) {
            bool inked = false;
            for (int x = left; x < right; ++x) {
                const int gray = qGray(picture.pixel(x, y));
                brightest = qMax(brightest, gray);
                // A row is inked once any pixel in the span has gray above 60, so the count tracks
                // glyph height.
                inked = inked || gray > 60;
            }
            rows += inked ? 1 : 0;
        }
        return std::pair { brightest, rows };
    };
    // Indices count characters in the block text: the first four, the three inside the square
    // brackets after index 4, and the two inside the full-width brackets after index 13.
    const auto [spokenLight, spokenRows] = ink(0, 4); // 开始说话
    const auto [cueLight, cueRows] = ink(5, 8); // 看镜头
    const auto [pauseLight, pauseRows] = ink(14, 16); // 停顿
    QVERIFY2(spokenLight > 200, qPrintable(QString::number(spokenLight)));
    QVERIFY2(
        cueLight < spokenLight * 0.7, qPrintable(QStringLiteral("%1 vs %2").arg(cueLight).arg(spokenLight)));
    QVERIFY2(pauseLight < spokenLight * 0.7, qPrintable(QString::number(pauseLight)));
    // Cues must be below 70 % of the spoken brightness and cover under 90 % of its rows, i.e.
    // dimmer and smaller.
    QVERIFY2(
        cueRows < spokenRows * 0.9, qPrintable(QStringLiteral("%1 vs %2 rows").arg(cueRows).arg(spokenRows)));
    QVERIFY(pauseRows < spokenRows * 0.9);
    // The words to read stay as they were.
    const auto [againLight, againRows] = ink(9, 13); // 继续说话
    // The words after a cue keep the same height and brightness as those before it.
    QCOMPARE(againRows, spokenRows);
    QVERIFY(againLight > 200);
}

// readingLine is where the last line ends at the end of playback: the middle without a guide,
// otherwise the guide's fraction of the 400 px window, e.g. 0.3 * 400 = 120.
void TestPrompterView::endsAtTheEyeLine_data()
{
    QTest::addColumn<double>("eyeLine"); // negative: no guide
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<int>("readingLine"); // where the last line ends, from the top of the picture
    QTest::newRow("no guide: the middle") << -1.0 << false << 200;
    QTest::newRow("guide at 30 %") << 0.3 << false << 120;
    QTest::newRow("guide at 75 %") << 0.75 << false << 300;
    // Mirrored, the text ends towards the top of the content, which is drawn at the bottom.
    QTest::newRow("guide at 30 %, mirrored") << 0.3 << true << 120;
}

// Plays to the end and checks the last line stops at the eye-line guide, or the middle without
// one, mirrored or not.
void TestPrompterView::endsAtTheEyeLine()
{
    QFETCH(double, eyeLine);
    QFETCH(bool, mirrored);
    QFETCH(int, readingLine);
    Fixture f;
    f.store->set(settings::note, longTree(40));
    // A negative row value is stored as null, which means no guide.
    f.store->set(settings::eyeLine, eyeLine < 0 ? Json(nullptr) : Json(eyeLine));
    f.store->set(settings::mirrorVertical, mirrored);
    f.start(QSize(500, 400));
    QScrollBar* bar = f.view->scrollBar();
    f.view->togglePlay();
    // Two ticks beyond the range make sure playback has reached the end and stopped.
    f.clock.advance(qint64(bar->maximum() + 2) * 40);
    QVERIFY(!f.view->isPlaying());
    QCOMPARE(bar->value(), bar->maximum());
    const int textEnd = f.view->scrollArea()->textHeight() - bar->value(); // unflipped picture
    // Mirrored, the picture is flipped top to bottom, so the shown position is the window height
    // minus the unflipped one.
    const int shownEnd = mirrored ? f.view->height() - textEnd : textEnd;
    QVERIFY2(qAbs(shownEnd - readingLine) <= 1, qPrintable(QString::number(shownEnd)));
    if (eyeLine >= 0) {
        const QRect guide = f.view->eyeLineGuide()->geometry();
        // The guide widget is centred within 3 px of where the text ends.
        QVERIFY(qAbs(guide.center().y() - shownEnd) <= 3);
    }
}

// The control bar shows time played and time left; time left is the pixels remaining times the
// current ms per pixel, rounded up to whole seconds.
void TestPrompterView::controlBarTellsTimePlayedAndLeft()
{
    QCOMPARE(ControlBar::clockText(0), QStringLiteral("00:00"));
    // clockText drops the milliseconds: 65 400 ms shows as 01:05, and hours appear only when there
    // are any, as 1:02:05.
    QCOMPARE(ControlBar::clockText(65'400), QStringLiteral("01:05"));
    QCOMPARE(ControlBar::clockText(3'725'000), QStringLiteral("1:02:05"));
    Fixture f;
    f.store->set(settings::note, longTree(200));
    f.start(QSize(500, 400));
    QLabel* times = f.view->controlBar()->timesLabel();
    const int maximum = f.view->scrollBar()->maximum();
    const auto expected = [&](qint64 played, qint64 leftPx, qint64 msPerPx) {
        return QStringLiteral("已播 %1 · 剩余 %2")
            .arg(ControlBar::clockText(played), ControlBar::clockText(leftPx * msPerPx + 999));
    };
    QCOMPARE(times->text(), expected(0, maximum, 40));
    f.view->togglePlay();
    f.clock.advance(10'000);
    QCOMPARE(f.view->playedMs(), qint64(10'000));
    // 10 000 ms at 40 ms per pixel scrolls 250 px, so 250 fewer remain.
    QCOMPARE(times->text(), expected(10'000, maximum - 250, 40));
    // Paused: played time stands still; a faster speed leaves less time to read.
    f.view->togglePlay();
    f.clock.advance(5'000);
    f.store->set(settings::speed, 0.9);
    // While paused, played time stays at 10 s; speed 0.9 gives 10 ms per pixel, shrinking the time
    // left at once.
    QCOMPARE(times->text(), expected(10'000, maximum - 250, 10));
    f.view->togglePlay();
    f.clock.advance(2'000);
    // Two more seconds at 10 ms per pixel scroll 200 px: 250 + 200 = 450.
    QCOMPARE(times->text(), expected(12'000, maximum - 450, 10));
    f.view->reset();
    f.clock.advance(1'000);
    QCOMPARE(f.view->playedMs(), qint64(0));
    // reset clears played time and, after its animation, the full range remains at the new speed.
    QCOMPARE(times->text(), expected(0, maximum, 10));
    QVERIFY(times->isVisibleTo(f.view->controlBar()));
}

// faster and slower step the speed by 0.02, clamp it to 0.01..1.00, and show a bubble with the new
// speed for kSpeedBubbleMs.
void TestPrompterView::speedKeysStepTheSpeed()
{
    Fixture f;
    f.start();
    QVERIFY(!f.view->speedBubble()->isVisible());
    // From the default 0.6, one step faster gives 0.62, written to the store, the view and the
    // slider.
    f.view->faster();
    QVERIFY(f.store->get(settings::speed) == Json(0.62));
    QCOMPARE(f.view->speed(), 0.62);
    QCOMPARE(f.view->controlBar()->speedSlider()->value(), 62);
    QVERIFY(f.view->speedBubble()->isVisible());
    QCOMPARE(f.view->speedBubble()->text(), QStringLiteral("播放速度 0.62"));
    // The bubble is still shown one millisecond before its time and hidden exactly at it.
    f.clock.advance(PrompterView::kSpeedBubbleMs - 1);
    QVERIFY(f.view->speedBubble()->isVisible());
    f.clock.advance(1);
    QVERIFY(!f.view->speedBubble()->isVisible());
    f.view->slower();
    f.view->slower();
    // Two steps down from 0.62 give 0.58.
    QVERIFY(f.store->get(settings::speed) == Json(0.58));
    // Kept within the slider's range.
    f.store->set(settings::speed, 0.99);
    f.view->faster();
    QVERIFY(f.store->get(settings::speed) == Json(1.0));
    f.view->faster();
    // At 1.00 a further step stays at 1.00 and the bubble still reports it.
    QVERIFY(f.store->get(settings::speed) == Json(1.0));
    QCOMPARE(f.view->speedBubble()->text(), QStringLiteral("播放速度 1.00"));
    f.store->set(settings::speed, 0.02);
    f.view->slower();
    f.view->slower();
    // From 0.02 the first step lands on the 0.01 floor and the second stays there.
    QVERIFY(f.store->get(settings::speed) == Json(0.01));
    // A speed key during playback changes the pace at once, like the slider.
    f.store->set(settings::speed, 0.6);
    f.view->togglePlay();
    f.view->faster();
    // During playback the new speed 0.62 sets a 38 ms tick at once.
    QCOMPARE(f.view->engine().timerInterval(), qint64(38));
}

// Starting from the top runs a 3-2-1 countdown of one second per number before playing; starting
// elsewhere, or with countdown off, plays at once, and a toggle, reset or the pause button cancels
// the count.
void TestPrompterView::countdownBeforePlayingFromTheTop()
{
    Fixture f;
    f.countdown = true; // the default: on
    f.store->set(settings::note, longTree(200));
    f.start();
    CountdownOverlay* countdown = f.view->countdown();
    QScrollBar* bar = f.view->scrollBar();
    f.view->togglePlay(); // the play shortcut, from the top
    // During the count the view is not yet playing, but the button already offers pause so the
    // count can be cancelled.
    QVERIFY(!f.view->isPlaying());
    QVERIFY(countdown->isVisible());
    QCOMPARE(countdown->number(), 3);
    QCOMPARE(f.view->controlBar()->playButton()->toolTip(), QStringLiteral("暂停")); // it can be cancelled
    QCOMPARE(countdown->geometry().center(), f.view->rect().center());
    f.clock.advance(1000);
    QCOMPARE(countdown->number(), 2);
    f.clock.advance(1000);
    QCOMPARE(countdown->number(), 1);
    QCOMPARE(bar->value(), 0);
    // After the third second the overlay hides and playback begins at offset 0; the first tick 40
    // ms later moves 1 px.
    f.clock.advance(1000);
    QVERIFY(!countdown->isVisible());
    QVERIFY(f.view->isPlaying());
    QCOMPARE(bar->value(), 0);
    f.clock.advance(40);
    QCOMPARE(bar->value(), 1);

    // Not from the top: at once.
    f.view->togglePlay();
    f.view->togglePlay();
    QVERIFY(f.view->isPlaying());
    QVERIFY(!countdown->isRunning());

    // Toggling during the count cancels it; so does reset, and the pause button.
    f.view->reset();
    f.clock.advance(1000);
    QCOMPARE(bar->value(), 0);
    f.view->togglePlay();
    QVERIFY(countdown->isRunning());
    f.view->togglePlay();
    QVERIFY(!countdown->isRunning());
    // Five seconds later the cancelled count has not started playback, and the button offers play
    // again.
    f.clock.advance(5000);
    QVERIFY(!f.view->isPlaying());
    QCOMPARE(f.view->controlBar()->playButton()->toolTip(), QStringLiteral("播放"));
    // Real clicks on the play button start and cancel the count the same way as the shortcut.
    QTest::mouseClick(f.view->controlBar()->playButton(), Qt::LeftButton);
    QVERIFY(countdown->isRunning());
    QTest::mouseClick(f.view->controlBar()->playButton(), Qt::LeftButton);
    QVERIFY(!countdown->isRunning());
    f.clock.advance(5000);
    QVERIFY(!f.view->isPlaying());

    // Switched off on the basic page: from the top at once.
    f.store->set(settings::countdown, false);
    f.view->togglePlay();
    QVERIFY(f.view->isPlaying());
    QVERIFY(!countdown->isRunning());
}

// QTEST_MAIN supplies main() with a QApplication, needed for the widgets, windows and styles used
// here.
QTEST_MAIN(TestPrompterView)
#include "TestPrompterView.moc"
