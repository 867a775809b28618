// The prompter's text surface: playback moves the pixels already drawn and paints only what comes into
// view (and what lies under the see-through overlays), copying it from the ring of rendered rows; the
// moved picture equals the document drawn directly; the scroll bar and the progress strip repaint only
// when what they draw moves; ticks keep their schedule whatever else happens; mirroring gives the exact
// mirror image while the control bar stays as it is, and the eye-line guide sits where "eyeLine" puts it
// and follows live changes.
#include "host/SettingsStore.h"
#include "notes/NoteSettings.h"
#include "prompter/PlaybackEngine.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/ControlBar.h"
#include "prompter/widgets/EyeLineGuide.h"
#include "prompter/widgets/ProgressStrip.h"
#include "prompter/widgets/PrompterScrollArea.h"
#include "prompter/widgets/PrompterStyle.h"
#include "prompter/widgets/PrompterView.h"
#include "prompter/widgets/ScrollContentCache.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <vector>

using namespace kavro;

namespace {

Json longTree(int paragraphs)
{
    Json content = Json::array();
    content.push_back({ { "type", "heading" }, { "attrs", { { "level", 1 } } },
        { "content", { { { "type", "text" }, { "text", "镜像标题" } } } } });
    for (int i = 0; i < paragraphs; ++i) {
        content.push_back({ { "type", "paragraph" },
            { "content",
                { { { "type", "text" }, { "text", "第" + std::to_string(i) + "行 mirrored text" } } } } });
    }
    return Json { { "type", "doc" }, { "content", content } };
}

struct Fixture {
    test::TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    std::unique_ptr<SettingsStore> otherWindow = settings.makeStore();
    test::VirtualClock clock;
    std::unique_ptr<PrompterView> view;

    void start(QSize size = QSize(600, 400))
    {
        // Playback here starts at once; the 3-2-1 before it has a test of its own (TestPrompterView).
        store->set(settings::countdown, false);
        view = std::make_unique<PrompterView>(*store, clock);
        // As in the prompter window: a translucent top level, the desktop shows through.
        view->setAttribute(Qt::WA_TranslucentBackground);
        view->resize(size);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCoreApplication::processEvents();
    }
    PrompterScrollArea& area() const { return *view->scrollArea(); }
    // Lets queued notices arrive and pending paints happen.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The pixel format of the window's backing store (what the viewport paints into).
    QImage::Format format() const
    {
        QPaintDevice* device = view->backingStore() ? view->backingStore()->paintDevice() : nullptr;
        return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device)->format()
                                                               : QImage::Format_ARGB32_Premultiplied;
    }
    // The viewport's own picture, painted afresh.
    QImage surface() const
    {
        QWidget* port = area().viewport();
        QImage image(port->size(), format());
        image.fill(Qt::transparent);
        port->render(&image);
        return image;
    }
    // What the window shows right now: the backing store, with every earlier move of pixels in it.
    QImage onScreen() const { return view->screen()->grabWindow(view->winId()).toImage(); }
    // The viewport's picture drawn straight from the document, without the ring.
    QImage direct() const
    {
        QWidget* port = area().viewport();
        QImage image(port->size(), format());
        image.fill(Qt::transparent);
        QPainter painter(&image);
        area().paintDirect(painter, port->rect());
        return image;
    }
    void play(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            clock.advance(40);
            settle();
        }
    }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Where the style puts a scroll bar's handle for the bar's current numbers.
QRect handleOf(const QScrollBar& bar)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
}

// Columns of the strip's middle row painted in the fill colour.
int filledColumns(ProgressStrip& strip)
{
    const QImage image = strip.grab().toImage();
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        columns += QColor(image.pixel(x, 1)) == prompter::kPrimary ? 1 : 0;
    }
    return columns;
}

int rowsOf(const QImage& image, QRgb colour, int x)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        rows += image.pixel(x, y) == colour ? 1 : 0;
    }
    return rows;
}

} // namespace

class TestPrompterSurface : public QObject {
    Q_OBJECT
private slots:
    void playbackPaintsOnlyTheNewStrip_data();
    void playbackPaintsOnlyTheNewStrip();
    void movedPixelsEqualAFreshPaint_data();
    void movedPixelsEqualAFreshPaint();
    void editsDuringPlaybackReachThePicture();
    void scrollBarRepaintsOnlyWhenItsHandleMoves();
    void progressStripRepaintsOnlyWhenItsEdgeMoves();
    void progressStripTransition_data();
    void progressStripTransition();
    void ticksKeepTheirSchedule_data();
    void ticksKeepTheirSchedule();
    void mirroredSurfaceIsTheMirrorImage_data();
    void mirroredSurfaceIsTheMirrorImage();
    void mirroringFollowsSettings_data();
    void mirroringFollowsSettings();
    void eyeLineSitsWhereTheSettingPutsIt_data();
    void eyeLineSitsWhereTheSettingPutsIt();
    void eyeLineFollowsLiveChanges();
};

void TestPrompterSurface::playbackPaintsOnlyTheNewStrip_data()
{
    QTest::addColumn<bool>("pointerInside"); // the control bar stays over the text
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<double>("eyeLine"); // < 0: none
    QTest::newRow("bar away") << false << false << -1.0;
    QTest::newRow("bar shown") << true << false << -1.0;
    QTest::newRow("vertical mirror") << false << true << -1.0;
    QTest::newRow("eye line") << false << false << 0.4;
}

void TestPrompterSurface::playbackPaintsOnlyTheNewStrip()
{
    QFETCH(bool, pointerInside);
    QFETCH(bool, flipped);
    QFETCH(double, eyeLine);
    Fixture f;
    f.store->set(settings::note, longTree(120));
    f.store->set(settings::mirrorVertical, flipped);
    if (eyeLine >= 0) {
        f.store->set(settings::eyeLine, eyeLine);
    }
    f.start();
    if (pointerInside) {
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(f.view.get(), &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(f.view.get(), &leave);
    }
    f.view->togglePlay();
    f.clock.advance(ControlBar::kExitMs + 40); // the bar has left unless the pointer is inside
    f.settle();
    const QSize port = f.area().viewport()->size();
    const qint64 whole = qint64(port.width()) * port.height();
    f.area().resetPaintedPixels();
    const qint64 rowsBefore = f.area().renderedRows();
    const int ticks = 10;
    for (int i = 0; i < ticks; ++i) {
        const int before = f.view->scrollBar()->value();
        f.clock.advance(40);
        QCOMPARE(f.view->scrollBar()->value(), before + 1);
        f.settle();
    }
    const qint64 perTick = f.area().paintedPixels() / ticks;
    QVERIFY(perTick > 0);
    QCOMPARE(f.view->controlBar()->isVisible(), pointerInside);
    // One row per free rectangle, plus what lies under the overlays: the close button, the guide band,
    // and the control bar while it is shown.
    const qint64 bar = pointerInside ? qint64(port.width()) * f.view->controlBar()->height() : 0;
    const qint64 band = eyeLine >= 0 ? qint64(port.width()) * EyeLineGuide::kHeight : 0;
    const qint64 allowed = bar + band + qint64(port.width()) * 4 + 32 * 32;
    QVERIFY2(perTick <= allowed, qPrintable(QStringLiteral("%1 px per tick of %2").arg(perTick).arg(whole)));
    QVERIFY(perTick < whole / 4);
    // The text is drawn from the document about once per row scrolled through (a chunk ahead), never
    // once per paint: the rest is copied from the ring.
    const qint64 rows = f.area().renderedRows() - rowsBefore;
    QVERIFY2(rows <= ticks + ScrollContentCache::kChunkRows, qPrintable(QString::number(rows)));
}

void TestPrompterSurface::movedPixelsEqualAFreshPaint_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("eyeLine"); // < 0: none
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("back"); // then smoothly back up by this much
    QTest::newRow("plain") << false << false << -1.0 << 60 << 0;
    QTest::newRow("plain, eye line") << false << false << 0.5 << 60 << 0;
    QTest::newRow("vertical mirror, eye line") << false << true << 0.5 << 60 << 0;
    QTest::newRow("both mirrors, eye line") << true << true << 0.5 << 60 << 0;
    // Past several chunks of the ring, and back up through rows it has let go.
    QTest::newRow("plain, far") << false << false << -1.0 << 700 << 0;
    QTest::newRow("both mirrors, far and back") << true << true << 0.3 << 700 << 400;
    QTest::newRow("horizontal mirror, back") << true << false << -1.0 << 250 << 200;
}

void TestPrompterSurface::movedPixelsEqualAFreshPaint()
{
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    QFETCH(double, eyeLine);
    QFETCH(int, ticks);
    QFETCH(int, back);
    Fixture f;
    f.store->set(settings::note, longTree(120));
    f.store->set(settings::mirrorHorizontal, horizontal);
    f.store->set(settings::mirrorVertical, vertical);
    f.store->set(settings::backgroundColor, "#203040");
    if (eyeLine >= 0) {
        f.store->set(settings::eyeLine, eyeLine);
    }
    f.start();
    f.view->togglePlay();
    f.play(ticks);
    QCOMPARE(f.view->scrollBar()->value(), ticks);
    if (back > 0) {
        f.view->togglePlay();
        for (int moved = 0; moved < back; moved += PlaybackEngine::kNudgePx) {
            f.view->backward();
            for (int frame = 0; frame < 25; ++frame) { // the smooth move, frame by frame
                f.clock.advance(16);
                f.settle();
            }
        }
        QCOMPARE(f.view->scrollBar()->value(), ticks - back);
    }
    const QImage moved = f.onScreen();
    // What the ring gives for the whole view is the document drawn directly.
    const QImage direct = f.direct();
    QVERIFY(f.surface() == direct);
    QVERIFY(direct.copy(0, 0, 1, 1).scaled(direct.size()) != direct); // there is text to compare
    // And the window, after all those moved pixels, equals a whole repaint with the ring dropped.
    f.area().setBackground(f.view->background());
    f.view->repaint();
    const QImage fresh = f.onScreen();
    QVERIFY(!moved.isNull());
    QCOMPARE(moved.size(), fresh.size());
    QVERIFY(moved == fresh);
}

void TestPrompterSurface::editsDuringPlaybackReachThePicture()
{
    Fixture f;
    Json tree = longTree(120);
    f.store->set(settings::note, tree);
    f.start();
    f.view->togglePlay();
    f.play(30);
    QVERIFY(f.surface() == f.direct());
    // A typed character in a line on screen: same size, new text; the held rows must not survive it.
    tree["content"][3]["content"][0]["text"] = "第2行 mirrored text!";
    f.otherWindow->set(settings::note, tree);
    f.play(5);
    QVERIFY(f.surface() == f.direct());
    const QImage moved = f.onScreen();
    f.area().setBackground(f.view->background());
    f.view->repaint();
    QVERIFY(moved == f.onScreen());
    // A new colour for the text and the background.
    f.otherWindow->set(settings::fontColor, "#ffcc00");
    f.otherWindow->set(settings::backgroundColor, "#102010");
    f.play(5);
    QVERIFY(f.surface() == f.direct());
}

void TestPrompterSurface::scrollBarRepaintsOnlyWhenItsHandleMoves()
{
    Fixture f;
    f.store->set(settings::note, longTree(120));
    f.start();
    QScrollBar* bar = f.view->scrollBar();
    QVERIFY(bar->isVisible());
    PaintCounter paints(bar);
    f.view->togglePlay();
    int moves = 0;
    for (int tick = 0; tick < 200; ++tick) {
        const QRect handle = handleOf(*bar);
        const int before = paints.count;
        f.play(1);
        const bool moved = handleOf(*bar) != handle;
        moves += moved ? 1 : 0;
        QCOMPARE(paints.count > before, moved);
    }
    QVERIFY(moves > 0);
    QVERIFY(moves < 100);
}

void TestPrompterSurface::progressStripRepaintsOnlyWhenItsEdgeMoves()
{
    Fixture f;
    f.store->set(settings::note, longTree(120));
    f.start();
    ProgressStrip& strip = *f.view->progressStrip();
    PaintCounter paints(&strip);
    f.view->togglePlay();
    int edges = 0;
    int lastEdge = strip.fillWidth();
    const int ticks = 300;
    for (int tick = 0; tick < ticks; ++tick) {
        f.play(1);
        edges += strip.fillWidth() != lastEdge ? 1 : 0;
        lastEdge = strip.fillWidth();
    }
    QVERIFY(edges > 0);
    // A repaint per move of the edge, not one per tick or per animation frame.
    QVERIFY2(paints.count <= edges,
        qPrintable(QStringLiteral("%1 paints, %2 moves").arg(paints.count).arg(edges)));
    QVERIFY(edges < ticks / 2);
    f.view->togglePlay();
    f.clock.advance(ProgressStrip::kTransitionMs);
    f.settle();
    QCOMPARE(strip.shownProgress(), f.view->progress());
    QCOMPARE(strip.fillWidth(), strip.fillWidthFor(f.view->progress()));
    QCOMPARE(filledColumns(strip), strip.fillWidth());
}

void TestPrompterSurface::progressStripTransition_data()
{
    QTest::addColumn<double>("from"); // fraction of the scroll range
    QTest::addColumn<double>("to");
    QTest::newRow("to the end") << 0.0 << 1.0;
    QTest::newRow("back to the top") << 1.0 << 0.0;
    QTest::newRow("a small step") << 0.40 << 0.43;
    QTest::newRow("a step back") << 0.70 << 0.55;
}

void TestPrompterSurface::progressStripTransition()
{
    QFETCH(double, from);
    QFETCH(double, to);
    Fixture f;
    f.store->set(settings::note, longTree(120));
    f.start();
    QScrollBar* bar = f.view->scrollBar();
    ProgressStrip& strip = *f.view->progressStrip();
    const int maximum = bar->maximum();
    bar->setValue(static_cast<int>(from * maximum));
    f.clock.advance(ProgressStrip::kTransitionMs);
    f.settle();
    const double start = strip.shownProgress();
    PaintCounter paints(&strip);
    int grabs = 0; // each look at the strip paints it once more
    bar->setValue(static_cast<int>(to * maximum));
    const double target = f.view->progress();
    // Linear over 400 ms; the drawn edge follows within one frame's worth of movement.
    const double perFrame = std::abs(target - start) * strip.width() / 100.0 * ProgressStrip::kFrameMs
        / ProgressStrip::kTransitionMs;
    for (qint64 t = ProgressStrip::kFrameMs; t < ProgressStrip::kTransitionMs; t += ProgressStrip::kFrameMs) {
        f.clock.advance(ProgressStrip::kFrameMs);
        f.settle();
        const double expected = start + (target - start) * t / ProgressStrip::kTransitionMs;
        QVERIFY(std::abs(strip.shownProgress() - expected) < 1e-9);
        QVERIFY2(std::abs(strip.fillWidth() - strip.fillWidthFor(expected)) <= perFrame + 1,
            qPrintable(QStringLiteral("at %1 ms: %2 drawn, %3 due")
                           .arg(t)
                           .arg(strip.fillWidth())
                           .arg(strip.fillWidthFor(expected))));
        QCOMPARE(filledColumns(strip), strip.fillWidth());
        ++grabs;
    }
    f.clock.advance(ProgressStrip::kFrameMs);
    f.settle();
    QCOMPARE(strip.shownProgress(), target);
    QCOMPARE(strip.fillWidth(), strip.fillWidthFor(target));
    QVERIFY(paints.count - grabs <= ProgressStrip::kTransitionMs / ProgressStrip::kFrameMs + 2);
    QCOMPARE(filledColumns(strip), strip.fillWidth());
}

void TestPrompterSurface::ticksKeepTheirSchedule_data()
{
    QTest::addColumn<QString>("event"); // what happens between two ticks, halfway
    QTest::newRow("nothing") << "";
    QTest::newRow("a typed character") << "note";
    QTest::newRow("a new font size") << "fontSize";
    QTest::newRow("a new background") << "backgroundAlpha";
    QTest::newRow("mirroring") << "mirror";
    QTest::newRow("the eye line") << "eyeLine";
    QTest::newRow("the pointer comes and goes") << "pointer";
    QTest::newRow("a wheel-like scroll") << "scroll";
}

void TestPrompterSurface::ticksKeepTheirSchedule()
{
    QFETCH(QString, event);
    Fixture f;
    Json tree = longTree(120);
    f.store->set(settings::note, tree);
    f.start();
    std::vector<qint64> ticks;
    connect(f.view->scrollBar(), &QScrollBar::valueChanged, f.view.get(),
        [&] { ticks.push_back(f.clock.monotonicMs()); });
    f.view->togglePlay();
    const qint64 t0 = f.clock.monotonicMs();
    for (int k = 1; k <= 40; ++k) {
        f.clock.advance(17); // between ticks, at a moment of its own
        f.settle();
        if (k % 5 == 0) {
            if (event == "note") {
                tree["content"][5]["content"][0]["text"] = "第4行 " + std::to_string(k);
                f.otherWindow->set(settings::note, tree);
            } else if (event == "fontSize") {
                f.otherWindow->set(settings::fontSize, 14 + k % 3);
            } else if (event == "backgroundAlpha") {
                f.otherWindow->set(settings::backgroundAlpha, 0.1 * (k % 7));
            } else if (event == "mirror") {
                f.otherWindow->set(settings::mirrorVertical, k % 10 == 0);
            } else if (event == "eyeLine") {
                f.otherWindow->set(settings::eyeLine, 0.1 * (k % 9));
            } else if (event == "pointer") {
                QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(
                    f.view.get(), k % 10 == 0 ? static_cast<QEvent*>(&enter) : &leave);
            } else if (event == "scroll") {
                f.view->scrollBar()->setValue(f.view->scrollBar()->value() + 3);
            }
            f.settle();
        }
        f.clock.advance(40 - 17);
        f.settle();
    }
    // Tick k lands at t0 + k × 40 ms exactly: nothing in between moved or restarted the timer.
    std::vector<qint64> tickTimes;
    for (const qint64 t : ticks) {
        if ((t - t0) % 40 == 0) {
            tickTimes.push_back(t);
        }
    }
    QCOMPARE(int(tickTimes.size()), 40);
    for (int k = 1; k <= 40; ++k) {
        QCOMPARE(tickTimes[k - 1], t0 + k * 40);
    }
    QVERIFY(f.view->isPlaying());
}

void TestPrompterSurface::mirroredSurfaceIsTheMirrorImage_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("offset");
    QTest::newRow("horizontal") << true << false << 0;
    QTest::newRow("vertical") << false << true << 0;
    QTest::newRow("both") << true << true << 0;
    QTest::newRow("vertical, scrolled") << false << true << 137;
    QTest::newRow("horizontal, scrolled") << true << false << 55;
}

void TestPrompterSurface::mirroredSurfaceIsTheMirrorImage()
{
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    QFETCH(int, offset);
    Fixture f;
    f.store->set(settings::note, longTree(60));
    f.store->set(settings::backgroundColor, "#203040");
    f.start();
    if (vertical) {
        // Flipped upside down, the start of the text keeps the control bar's height free (the opening
        // lines are not under the bar); the plain picture to compare with keeps the same space.
        f.view->setTopInset(f.view->controlBar()->height());
        f.settle();
    }
    f.view->scrollBar()->setValue(offset);
    const QImage plain = f.surface();
    const QImage bar = f.view->controlBar()->grab().toImage();
    const double progress = f.view->progress();

    f.otherWindow->set(settings::mirrorHorizontal, horizontal);
    f.otherWindow->set(settings::mirrorVertical, vertical);
    f.settle();
    QCOMPARE(f.area().mirroredHorizontally(), horizontal);
    QCOMPARE(f.area().mirroredVertically(), vertical);
    const QImage mirrored = f.surface();
    QVERIFY(plain != plain.mirrored(horizontal, vertical)); // the picture is not symmetric itself
    QVERIFY(mirrored == plain.mirrored(horizontal, vertical));
    QVERIFY(f.view->controlBar()->grab().toImage() == bar);
    QCOMPARE(f.view->scrollBar()->value(), offset);
    QCOMPARE(f.view->progress(), progress);

    // Playback still moves through the text from where it was, and the progress follows.
    f.view->togglePlay();
    f.clock.advance(400);
    QCOMPARE(f.view->scrollBar()->value(), offset + 10);
    QVERIFY(f.view->progress() > progress);
}

void TestPrompterSurface::mirroringFollowsSettings_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("null") << "null" << false;
    QTest::newRow("a number") << "1" << false;
    QTest::newRow("a text") << R"("true")" << false;
}

void TestPrompterSurface::mirroringFollowsSettings()
{
    QFETCH(QString, value);
    QFETCH(bool, mirrored);
    Fixture f;
    f.store->set(settings::mirrorHorizontal, !mirrored);
    f.store->set(settings::mirrorVertical, !mirrored);
    f.start();
    QCOMPARE(f.area().mirroredHorizontally(), !mirrored);
    const std::string text = value.toStdString();
    f.otherWindow->set(settings::mirrorHorizontal, *parseJson(text));
    f.settle();
    QCOMPARE(f.area().mirroredHorizontally(), mirrored);
    QCOMPARE(f.area().mirroredVertically(), !mirrored);
    f.otherWindow->set(settings::mirrorVertical, *parseJson(text));
    f.settle();
    QCOMPARE(f.area().mirroredVertically(), mirrored);
}

void TestPrompterSurface::eyeLineSitsWhereTheSettingPutsIt_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("centre"); // -1: no guide
    QTest::newRow("a quarter") << "0.25" << 100;
    QTest::newRow("the middle") << "0.5" << 200;
    QTest::newRow("top, kept inside") << "0" << EyeLineGuide::kHeight / 2;
    QTest::newRow("above 1 is the bottom") << "7" << 400 - EyeLineGuide::kHeight / 2;
    QTest::newRow("below 0 is the top") << "-2" << EyeLineGuide::kHeight / 2;
    QTest::newRow("null") << "null" << -1;
    QTest::newRow("a text") << R"("0.5")" << -1;
    QTest::newRow("a truth value") << "true" << -1;
}

void TestPrompterSurface::eyeLineSitsWhereTheSettingPutsIt()
{
    QFETCH(QString, value);
    QFETCH(int, centre);
    Fixture f;
    f.settings.storeRaw("eyeLine", value.toStdString());
    f.store = f.settings.makeStore();
    f.store->set(settings::backgroundColor, "#000000");
    f.store->set(settings::backgroundAlpha, 1.0);
    f.store->set(settings::fontColor, "transparent"); // nothing but the background and the band
    f.start();
    const EyeLineGuide* guide = f.view->eyeLineGuide();
    QCOMPARE(guide->isVisible(), centre >= 0);
    const QImage picture = f.view->grab().toImage();
    const int x = f.view->width() / 3;
    QImage expectedBand(1, 1, QImage::Format_ARGB32_Premultiplied);
    expectedBand.fill(Qt::black);
    {
        QPainter p(&expectedBand);
        p.fillRect(0, 0, 1, 1, EyeLineGuide::fillColor());
    }
    const QRgb band = expectedBand.pixel(0, 0);
    if (centre < 0) {
        QCOMPARE(rowsOf(picture, band, x), 0);
        return;
    }
    QCOMPARE(guide->geometry().center().y() + 1, centre); // the band's middle row, for an even height
    QCOMPARE(guide->width(), f.view->width());
    // Between the text and the control bar: above the scroll area, below the bar.
    QVERIFY(f.view->children().indexOf(guide) > f.view->children().indexOf(f.view->scrollArea()));
    QVERIFY(f.view->children().indexOf(guide) < f.view->children().indexOf(f.view->controlBar()));
    // In the picture, the band's inner rows are exactly where the guide is (unless the progress strip or
    // the control bar, both above it, cover them).
    const QPoint inner(x, guide->y() + 2);
    const bool covered = f.view->progressStrip()->geometry().contains(inner)
        || (f.view->controlBar()->isVisible() && f.view->controlBar()->geometry().contains(inner));
    if (!covered) {
        QCOMPARE(picture.pixel(inner), band);
        QCOMPARE(rowsOf(picture, band, x), EyeLineGuide::kHeight - 2);
    } else {
        QVERIFY(picture.pixel(inner) != band);
    }
}

void TestPrompterSurface::eyeLineFollowsLiveChanges()
{
    Fixture f;
    f.start(QSize(600, 500));
    EyeLineGuide* guide = f.view->eyeLineGuide();
    QVERIFY(!guide->isVisible());
    f.otherWindow->set(settings::eyeLine, 0.3);
    QVERIFY(!guide->isVisible()); // notices arrive queued
    f.settle();
    QVERIFY(guide->isVisible());
    QCOMPARE(guide->y(), 150 - EyeLineGuide::kHeight / 2);
    f.otherWindow->set(settings::eyeLine, 0.8);
    f.settle();
    QCOMPARE(guide->y(), 400 - EyeLineGuide::kHeight / 2);
    f.view->resize(600, 300); // a fraction of the window: it follows the size too
    QCOMPARE(guide->y(), 240 - EyeLineGuide::kHeight / 2);
    f.otherWindow->set(settings::eyeLine, nullptr);
    f.settle();
    QVERIFY(!guide->isVisible());
}

QTEST_MAIN(TestPrompterSurface)
#include "TestPrompterSurface.moc"
