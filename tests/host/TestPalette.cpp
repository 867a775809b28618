/*
 * Checks the palette helpers against fixed expectations. A stored "paletteMode" JSON value and the
 * OS preference together pick a colour scheme. The light and dark palettes share a highlight
 * colour, and each keeps its text far from the window background in lightness. The named colour
 * constants are pinned to exact values. SystemColorScheme re-reads the OS preference when
 * ThemeChange events reach the application, and it emits changed only when the answer differs.
 */
#include "host/Palette.h"
#include "host/SystemColorScheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

using kavro::ColorScheme;
using kavro::Json;

class TestPalette : public QObject {
    Q_OBJECT
private slots:
    // Only the exact text "dark" gives Dark, and "system" follows systemDark. Every other value is
    // light whatever the OS says, including a capitalised "Dark", a number or null.
    void schemeForMode_data()
    {
        QTest::addColumn<QString>("mode"); // JSON text of "paletteMode"
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("system, OS light") << R"("system")" << false << false;
        QTest::newRow("system, OS dark") << R"("system")" << true << true;
        QTest::newRow("dark") << R"("dark")" << false << true;
        QTest::newRow("light under a dark OS") << R"("light")" << true << false;
        QTest::newRow("unknown text") << R"("blue")" << true << false;
        QTest::newRow("Dark is not dark") << R"("Dark")" << false << false;
        QTest::newRow("a number") << "1" << true << false;
        QTest::newRow("null") << "null" << true << false;
    }

    void schemeForMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        // value() is taken without a check, so each row's mode must be valid JSON text.
        QCOMPARE(kavro::schemeForMode(kavro::parseJson(mode).value(), systemDark) == ColorScheme::Dark, dark);
    }

    void palettesShareBrandColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void palettesShareBrandColours()
    {
        QFETCH(bool, dark);
        const QPalette p = kavro::paletteFor(dark ? ColorScheme::Dark : ColorScheme::Light);
        // The highlight is the same brand colour in both schemes, the one namedColours pins as
        // colors::primary.
        QCOMPARE(p.color(QPalette::Highlight), QColor("#4caf50"));
        // Text must stand out from the background, in the right direction for the scheme.
        const int window = p.color(QPalette::Window).lightness();
        const int text = p.color(QPalette::WindowText).lightness();
        // QColor lightness runs from 0 to 255, so the dark scheme must have a darker window than
        // its text and the light scheme the reverse.
        QCOMPARE(window < text, dark);
        // The gap must exceed 150 of 255; a window at lightness 33, for example, needs text above
        // 183.
        QVERIFY(qAbs(window - text) > 150);
        // Base must sit on the dark half of the lightness range (below 128) exactly when the
        // scheme is dark.
        QCOMPARE(p.color(QPalette::Base).lightness() < 128, dark);
    }

    void namedColours()
    {
        // QColor::name() returns lowercase #rrggbb, so the expected strings are lowercase.
        QCOMPARE(kavro::colors::primary.name(), QStringLiteral("#4caf50"));
        QCOMPARE(kavro::colors::secondary.name(), QStringLiteral("#00e676"));
        QCOMPARE(kavro::colors::grey100.name(), QStringLiteral("#f5f5f5"));
        QCOMPARE(kavro::colors::grey300.name(), QStringLiteral("#e0e0e0"));
        QCOMPARE(kavro::colors::grey800.name(), QStringLiteral("#424242"));
        QCOMPARE(kavro::colors::grey900.name(), QStringLiteral("#212121"));
    }

    void systemSchemeFollowsThemeChangeEvents()
    {
        bool osDark = false;
        // The probe lambda reads osDark by reference, so the test changes the OS answer by
        // assigning the variable.
        kavro::SystemColorScheme scheme(nullptr, [&] { return osDark; });
        QSignalSpy spy(&scheme, &kavro::SystemColorScheme::changed);
        QVERIFY(!scheme.prefersDark());
        osDark = true;
        QEvent themeChange(QEvent::ThemeChange);
        // sendEvent delivers synchronously to the application object, and QTRY_COMPARE still
        // allows the signal to come a little later.
        QCoreApplication::sendEvent(qApp, &themeChange);
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(scheme.prefersDark());
        // osDark is still true here, so a second ThemeChange finds the same answer.
        QCoreApplication::sendEvent(qApp, &themeChange); // unchanged: no signal
        // Queued work is drained before counting, so a late duplicate emission would show up as a
        // second signal.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
    }
};

// QTEST_MAIN builds a QGuiApplication here because QGuiApplication is included; palettes and theme
// events need one.
QTEST_MAIN(TestPalette)
#include "TestPalette.moc"
