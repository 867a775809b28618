// The prompter's text surface: playback moves the pixels already drawn and paints only what comes into
// view (and what lies under the overlays), the moved picture equals a fresh paint, mirroring gives the
// exact mirror image while the control bar stays as it is, and the eye-line guide sits where "eyeLine"
// puts it and follows live changes.
#include "host/SettingsStore.h"
#include "notes/NoteSettings.h"
#include "prompter/PlaybackEngine.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/ControlBar.h"
#include "prompter/widgets/EyeLineGuide.h"
#include "prompter/widgets/ProgressStrip.h"
#include "prompter/widgets/PrompterScrollArea.h"
#include "prompter/widgets/PrompterView.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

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
    // The viewport's own picture, painted afresh.
    QImage surface() const
    {
        QWidget* port = area().viewport();
        QImage image(port->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        port->render(&image);
        return image;
    }
    // What the window shows right now: the backing store, with every earlier move of pixels in it.
    QImage onScreen() const { return view->screen()->grabWindow(view->winId()).toImage(); }
};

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
}

void TestPrompterSurface::movedPixelsEqualAFreshPaint_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");
    QTest::newRow("plain") << false << false;
    QTest::newRow("vertical mirror") << false << true;
    QTest::newRow("both mirrors") << true << true;
}

void TestPrompterSurface::movedPixelsEqualAFreshPaint()
{
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    Fixture f;
    f.store->set(settings::note, longTree(120));
    f.store->set(settings::mirrorHorizontal, horizontal);
    f.store->set(settings::mirrorVertical, vertical);
    f.store->set(settings::eyeLine, 0.5);
    f.start();
    f.view->togglePlay();
    for (int i = 0; i < 60; ++i) {
        f.clock.advance(40);
        f.settle();
    }
    QCOMPARE(f.view->scrollBar()->value(), 60);
    const QImage moved = f.onScreen();
    f.view->repaint();
    const QImage fresh = f.onScreen();
    QVERIFY(!moved.isNull());
    QCOMPARE(moved.size(), fresh.size());
    QVERIFY(moved == fresh);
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
