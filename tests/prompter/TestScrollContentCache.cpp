// The ring of rendered rows behind the prompter's text: whatever path the view takes through the
// picture (down a pixel at a time, back up, jumps, wrapping round the ring's end), what it copies equals
// the picture drawn directly, flipped as asked; a 1 px scroll renders about one row, not a screenful;
// a dropped ring renders again.
#include "prompter/widgets/ScrollContentCache.h"

#include <QPainter>
#include <QTest>
#include <vector>

using namespace kavro;

namespace {

constexpr int kWidth = 40;
constexpr int kVisible = 50;

// A picture in which every pixel tells its own content coordinates (and the picture's version), drawn
// with fills only so the reference is exact.
QColor pixelColour(int x, int y, int version)
{
    return QColor::fromRgb((y * 7 + version * 50) % 256, (y / 37 * 13) % 256, (x * 5) % 256);
}

void paintPicture(QPainter& painter, const QRect& area, int version)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            painter.fillRect(QRect(x, y, 1, 1), pixelColour(x, y, version));
        }
    }
}

QImage reference(const QRect& source, bool flipH, bool flipV, int version)
{
    QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.translate(-source.topLeft());
    paintPicture(painter, source, version);
    painter.end();
    return image.mirrored(flipH, flipV);
}

struct Rig {
    int version = 0;
    ScrollContentCache cache { [this](QPainter& painter, const QRect& area) {
        paintPicture(painter, area, version);
    } };

    Rig() { cache.configure(kWidth, kVisible, QImage::Format_ARGB32_Premultiplied, 1.0); }

    QImage copy(const QRect& source, bool flipH = false, bool flipV = false)
    {
        QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        cache.draw(painter, QPoint(0, 0), source, flipH, flipV);
        return image;
    }
};

} // namespace

class TestScrollContentCache : public QObject {
    Q_OBJECT
private slots:
    void copiesEqualTheDirectPicture_data();
    void copiesEqualTheDirectPicture();
    void onePixelStepsRenderAboutOneRowEach_data();
    void onePixelStepsRenderAboutOneRowEach();
    void droppedRowsAreRenderedAgain();
    void newSizeOrFormatStartsAfresh();
};

void TestScrollContentCache::copiesEqualTheDirectPicture_data()
{
    QTest::addColumn<std::vector<int>>("offsets"); // view tops, in order
    QTest::addColumn<bool>("flipH");
    QTest::addColumn<bool>("flipV");
    std::vector<int> down;
    for (int y = 0; y < 400; ++y) {
        down.push_back(y); // several times round the ring
    }
    std::vector<int> up(down.rbegin(), down.rend());
    std::vector<int> zigzag;
    for (int y = 0; y < 300; y += 7) {
        zigzag.push_back(y);
        zigzag.push_back(y / 2);
    }
    QTest::newRow("down 1 px at a time") << down << false << false;
    QTest::newRow("up 1 px at a time") << up << false << false;
    QTest::newRow("jumps far and back")
        << std::vector<int> { 0, 5000, 5001, 12, 4990, 4989, 0 } << false << false;
    QTest::newRow("back and forth") << zigzag << false << false;
    QTest::newRow("down, both flips") << down << true << true;
    QTest::newRow("up, vertical flip") << up << false << true;
    QTest::newRow("jumps, horizontal flip") << std::vector<int> { 3, 900, 850, 0 } << true << false;
}

void TestScrollContentCache::copiesEqualTheDirectPicture()
{
    QFETCH(std::vector<int>, offsets);
    QFETCH(bool, flipH);
    QFETCH(bool, flipV);
    Rig rig;
    for (const int top : offsets) {
        // The whole view, and a narrow strip as a scroll's newly exposed row asks for.
        const QRect view(0, top, kWidth, kVisible);
        const QRect strip(7, top + kVisible - 2, 20, 2);
        QVERIFY2(rig.copy(view, flipH, flipV) == reference(view, flipH, flipV, 0),
            qPrintable(QString::number(top)));
        QVERIFY2(rig.copy(strip, flipH, flipV) == reference(strip, flipH, flipV, 0),
            qPrintable(QString::number(top)));
        QVERIFY(
            rig.cache.validBottom() - rig.cache.validTop() <= kVisible + 2 * ScrollContentCache::kChunkRows);
    }
}

void TestScrollContentCache::onePixelStepsRenderAboutOneRowEach_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("down") << 1;
    QTest::newRow("up") << -1;
}

void TestScrollContentCache::onePixelStepsRenderAboutOneRowEach()
{
    QFETCH(int, step);
    Rig rig;
    const int start = step > 0 ? 0 : 10'000;
    rig.copy(QRect(0, start, kWidth, kVisible));
    const qint64 first = rig.cache.renderedRows();
    QVERIFY(first >= kVisible);
    QVERIFY(first <= kVisible + ScrollContentCache::kChunkRows);
    const int ticks = 1000;
    for (int k = 1; k <= ticks; ++k) {
        // What a 1 px scroll repaints: the row that comes into view.
        const int top = start + k * step;
        const int row = step > 0 ? top + kVisible - 1 : top;
        rig.copy(QRect(0, row, kWidth, 1));
    }
    const qint64 rendered = rig.cache.renderedRows() - first;
    // One chunk ahead at most beyond the rows scrolled through.
    QVERIFY2(rendered >= ticks - ScrollContentCache::kChunkRows, qPrintable(QString::number(rendered)));
    QVERIFY2(rendered <= ticks + ScrollContentCache::kChunkRows, qPrintable(QString::number(rendered)));
}

void TestScrollContentCache::droppedRowsAreRenderedAgain()
{
    Rig rig;
    const QRect view(0, 120, kWidth, kVisible);
    QVERIFY(rig.copy(view) == reference(view, false, false, 0));
    rig.version = 1; // the picture changed
    QVERIFY(rig.copy(view) == reference(view, false, false, 0)); // still the rows held
    rig.cache.drop();
    QVERIFY(rig.copy(view) == reference(view, false, false, 1));
    QVERIFY(rig.copy(view.translated(0, 33)) == reference(view.translated(0, 33), false, false, 1));
}

void TestScrollContentCache::newSizeOrFormatStartsAfresh()
{
    Rig rig;
    const QRect view(0, 10, kWidth, kVisible);
    rig.copy(view);
    rig.version = 2;
    rig.cache.configure(kWidth, kVisible, QImage::Format_ARGB32_Premultiplied, 1.0); // nothing new
    QVERIFY(rig.copy(view) == reference(view, false, false, 0));
    rig.cache.configure(kWidth, kVisible + 10, QImage::Format_ARGB32_Premultiplied, 1.0);
    const QRect taller(0, 10, kWidth, kVisible + 10);
    QVERIFY(rig.copy(taller) == reference(taller, false, false, 2));
    rig.version = 3;
    rig.cache.configure(kWidth, kVisible + 10, QImage::Format_RGB32, 1.0);
    QVERIFY(rig.copy(taller) == reference(taller, false, false, 3));
    // A fractional pixel ratio cannot be copied exactly: the ring declines and the caller draws itself.
    rig.cache.configure(kWidth, kVisible, QImage::Format_ARGB32_Premultiplied, 1.25);
    QVERIFY(!rig.cache.isUsable());
}

QTEST_MAIN(TestScrollContentCache)
#include "TestScrollContentCache.moc"
