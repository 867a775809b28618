// The recorder's field shows its placeholder "请输入新的快捷键" while it is empty, with the focus (as it
// has all the time the dialog is open) and without; a recorded combination takes its place.
#include "prompter/widgets/ShortcutRecorder.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QtTest>

using namespace kavro;

namespace {

// Pixels of the field's text area (its underline left out) that stand out from its background.
int inkPixels(QWidget* field)
{
    // Grabbed from the window: the field itself is see-through, the card behind it white.
    QWidget* window = field->window();
    const QImage image = window->grab(QRect(field->mapTo(window, QPoint(0, 0)), field->size())).toImage();
    const QColor background = image.pixelColor(2, 2);
    int ink = 0;
    for (int y = 0; y < image.height() - 4; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int difference = std::abs(c.red() - background.red())
                + std::abs(c.green() - background.green()) + std::abs(c.blue() - background.blue());
            ink += difference > 60 ? 1 : 0;
        }
    }
    return ink;
}

} // namespace

class TestShortcutRecorderField : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void placeholder_data();
    void placeholder();
};

void TestShortcutRecorderField::initTestCase()
{
    // The offscreen platform reads fonts from one folder only, without Chinese ones; the placeholder
    // must be drawn in glyphs to be seen.
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"));
    QVERIFY2(id >= 0, "Noto Sans CJK (fonts-noto-cjk) is needed");
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC")));
}

void TestShortcutRecorderField::placeholder_data()
{
    QTest::addColumn<bool>("focused");
    QTest::newRow("focused, as when the dialog opens") << true;
    QTest::newRow("without the focus") << false;
}

void TestShortcutRecorderField::placeholder()
{
    QFETCH(bool, focused);
    QWidget window;
    window.resize(600, 400);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* recorder = new ShortcutRecorder(&window);
    recorder->open();
    ShortcutRecorderField* field = recorder->field();
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(field->placeholderText(), QStringLiteral("请输入新的快捷键"));
    if (!focused) {
        other->setFocus();
        QTRY_VERIFY(!field->hasFocus());
    }
    QVERIFY(field->text().isEmpty());
    const QString folder = qEnvironmentVariable("KAVRO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        window.grab().save(
            QDir(folder).filePath(QStringLiteral("recorder-%1.png").arg(focused ? "focused" : "unfocused")));
    }
    // The placeholder, eight Chinese characters in grey, fills a good part of the field.
    const int placeholderInk = inkPixels(field);
    QVERIFY2(placeholderInk > 80,
        qPrintable(QStringLiteral("%1 pixels of ink in %2x%3")
                       .arg(placeholderInk)
                       .arg(field->width())
                       .arg(field->height())));

    // A combination takes its place, and the placeholder is not drawn under it.
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Control, Qt::ControlModifier);
    QCOMPARE(field->text(), QStringLiteral("ctrl"));
    const int recordedInk = inkPixels(field);
    QVERIFY(recordedInk > 0);
    QVERIFY2(recordedInk < placeholderInk,
        qPrintable(QStringLiteral("\"ctrl\" %1, placeholder %2").arg(recordedInk).arg(placeholderInk)));
}

QTEST_MAIN(TestShortcutRecorderField)
#include "TestShortcutRecorderField.moc"
