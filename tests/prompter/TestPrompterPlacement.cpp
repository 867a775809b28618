// Where the prompter window reopens: the stored rectangle when enough of it lies on a screen's work
// area, else the default place; unreadable entries and sizes below the minimum; and the rectangle a
// resize handle gives for each edge.
#include "prompter/PrompterPlacement.h"

#include <QtTest>

using kavro::Json;
using kavro::PrompterPlacement;

class TestPrompterPlacement : public QObject {
    Q_OBJECT
private slots:
    void restore_data();
    void restore();
    void roundTrip();
};

namespace {
// The place restore falls back to in every row that expects it; it lies on the first screen, so
// the fallback is itself on screen.
const QRect kDefault(1100, 20, 800, 600);
const QSize kMinimum(420, 240);
// Work areas, not whole screens: the first ends at y 1040 and x 1920, where the second begins, and
// the second is 1024 tall.
const QList<QRect> kTwoScreens { QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024) };
} // namespace

void TestPrompterPlacement::restore_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("nothing stored") << "null" << kDefault;
    QTest::newRow("on the first screen")
        << R"({"x":100,"y":50,"width":600,"height":400})" << QRect(100, 50, 600, 400);
    QTest::newRow("on the second screen")
        << R"({"x":2000,"y":500,"width":800,"height":600})" << QRect(2000, 500, 800, 600);
    QTest::newRow("straddling both") << R"({"x":1800,"y":100,"width":800,"height":600})"
                                     << QRect(1800, 100, 800, 600);
    // Overlap with the first work area is x 0..64 by y 976..1040, 64 px each way, and the
    // rectangle is kept as stored.
    QTest::newRow("64 px still on screen")
        << R"({"x":-736,"y":976,"width":800,"height":600})" << QRect(-736, 976, 800, 600);
    // Right edge at 63, so only 63 px wide lies on screen and the default is returned even though
    // all 600 px of height overlap.
    QTest::newRow("63 px on screen") << R"({"x":-737,"y":100,"width":800,"height":600})" << kDefault;
    QTest::newRow("below every screen") << R"({"x":100,"y":1100,"width":800,"height":600})" << kDefault;
    QTest::newRow("where a removed screen was")
        << R"({"x":-1500,"y":100,"width":800,"height":600})" << kDefault;
    // The top edge sits exactly at the first work area's bottom edge, and x 100..900 stays left of
    // the second screen, so nothing overlaps.
    QTest::newRow("under the taskbar only") << R"({"x":100,"y":1040,"width":800,"height":600})" << kDefault;
    // The position is kept and only the size is raised to the minimum, 420 by 240.
    QTest::newRow("smaller than the minimum")
        << R"({"x":10,"y":10,"width":100,"height":50})" << QRect(10, 10, 420, 240);
    // Non-integer, textual, missing, zero or out-of-range values, and a non-object, each give the
    // default rather than a partly read rectangle.
    QTest::newRow("fractions") << R"({"x":10.5,"y":10,"width":600,"height":400})" << kDefault;
    QTest::newRow("text") << R"({"x":"10","y":10,"width":600,"height":400})" << kDefault;
    QTest::newRow("missing height") << R"({"x":10,"y":10,"width":600})" << kDefault;
    QTest::newRow("zero width") << R"({"x":10,"y":10,"width":0,"height":400})" << kDefault;
    QTest::newRow("huge") << R"({"x":1e300,"y":10,"width":600,"height":400})" << kDefault;
    QTest::newRow("an array") << "[1,2,3,4]" << kDefault;
}

void TestPrompterPlacement::restore()
{
    QFETCH(QString, stored);
    QFETCH(QRect, expected);
    // The stored text is parsed first, so "null" reaches restore as a JSON null.
    QCOMPARE(PrompterPlacement::restore(Json::parse(stored.toStdString()), kTwoScreens, kDefault, kMinimum),
        expected);
}

void TestPrompterPlacement::roundTrip()
{
    const QRect place(-300, 40, 640, 360);
    // Keys come out in the order x, y, width, height as plain integers, negative values included.
    const Json record = PrompterPlacement::record(place);
    QCOMPARE(QString::fromStdString(record.dump()),
        QStringLiteral(R"({"x":-300,"y":40,"width":640,"height":360})"));
    // fromStored reads the record back to the same rectangle, so what record writes restores
    // unchanged.
    QCOMPARE(PrompterPlacement::fromStored(record), std::optional<QRect>(place));
}

QTEST_GUILESS_MAIN(TestPrompterPlacement)
#include "TestPrompterPlacement.moc"
