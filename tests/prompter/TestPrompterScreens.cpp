// Screenshots of the prompter view as a frameless translucent window over a dark and a light desktop
// (Xvfb + xcompmgr). Saves build/screens/prompter-*.png for a person to look at, and checks loosely that
// the desktop shows through the background at the stored opacity.
#include "host/SettingsStore.h"
#include "notes/NoteSettings.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/ControlBar.h"
#include "prompter/widgets/PrompterView.h"
#include "prompter/widgets/ValueSlider.h"
#include "support/TempSettings.h"

#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTest>

using namespace kavro;

namespace {

// A frameless window over the whole primary screen, painted one colour, stands as the desktop
// behind the prompter.
class Desktop final : public QWidget {
public:
    explicit Desktop(QColor color)
        : m_color(color)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_color);
        // Stripes on the left part only, so the right part stays one colour to sample.
        p.setPen(QPen(m_color.lightness() > 128 ? QColor(40, 90, 200) : QColor(230, 160, 40), 6));
        // Each line runs from (x, 0) to (x + 600, 1080); the last starts at x 520, so the stripes
        // stop short of the right part of the screen.
        for (int x = -600; x < 560; x += 40) {
            p.drawLine(x, 0, x + 600, 1080);
        }
    }

private:
    QColor m_color;
};

// A heading, a paragraph with bold and highlighted runs, a numbered list starting at 3 with inline
// code, and an italic quote, so one shot shows each kind of block and mark.
const char* kNote
    = R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Kavro提词器"}]},)"
      R"({"type":"paragraph","content":[{"type":"text","text":"录屏或直播时，"},{"type":"text","marks":[{"type":"bold"}],"text":"提词器内容"},)"
      R"({"type":"text","text":"仅自己可以查看，"},{"type":"text","marks":[{"type":"highlight"}],"text":"成片中不会展示"},{"type":"text","text":"。"}]},)"
      R"({"type":"orderedList","attrs":{"start":3},"content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"第一点：语速平稳"}]}]},)"
      R"({"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"第二点："},{"type":"text","marks":[{"type":"code"}],"text":"Ctrl + Space"},{"type":"text","text":" 播放"}]}]}]},)"
      R"({"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","marks":[{"type":"italic"}],"text":"引用：看着镜头说话。"}]}]}]})";

} // namespace

class TestPrompterScreens : public QObject {
    Q_OBJECT
private slots:
    void shots_data();
    void shots();
};

void TestPrompterScreens::shots_data()
{
    QTest::addColumn<QColor>("desktop");
    QTest::addColumn<QString>("fontColor");
    QTest::addColumn<QString>("backgroundColor");
    QTest::addColumn<double>("alpha");
    // Columns are desktop colour, text colour, background colour and background opacity.
    QTest::newRow("dark") << QColor(40, 44, 52) << "#FFFFFF"
                          << "#000000" << 0.5;
    QTest::newRow("light") << QColor(236, 236, 236) << "#000000"
                           << "#FFFFFF" << 0.5;
    QTest::newRow("light-alpha0.2") << QColor(236, 236, 236) << "#0D47A1"
                                    << "#FFEB3B" << 0.2;
}

void TestPrompterScreens::shots()
{
    QFETCH(QColor, desktop);
    QFETCH(QString, fontColor);
    QFETCH(QString, backgroundColor);
    QFETCH(double, alpha);
    // The grab must see the backdrop blended under the translucent window, which this test gets
    // only from an X server; other platforms skip.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs a real X server");
    }
    test::TempSettings settings;
    auto store = settings.makeStore();
    store->set(settings::note, *parseJson(std::string(kNote)));
    store->set(settings::fontSize, 24);
    store->set(settings::fontColor, fontColor.toStdString());
    store->set(settings::backgroundColor, backgroundColor.toStdString());
    store->set(settings::backgroundAlpha, alpha);

    Desktop backdrop(desktop);
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

    // The system clock is used because nothing here advances time by hand.
    PrompterView view(*store, Clock::system());
    // Frameless and on top, so the view sits over the backdrop with nothing drawn around it.
    view.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.setGeometry(300, 200, 640, 520);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Hover the speed slider: the pointer is inside, the bar is up and the bubble shows.
    ValueSlider* speed = view.controlBar()->speedSlider();
    // The pointer goes to 60 % of the slider's width at half its height.
    QCursor::setPos(speed->mapToGlobal(QPoint(speed->width() * 6 / 10, speed->height() / 2)));
    QTRY_VERIFY(view.pointerInside());
    QTRY_VERIFY(speed->bubbleVisible());
    QTest::qWait(300);

    // 40 px of desktop is kept on each side of the view in the picture.
    const QRect area = view.geometry().adjusted(-40, -40, 40, 40);
    // Window id 0 grabs what the screen shows in that area, backdrop and blending included, not
    // the view alone.
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage();
    // Files go under KAVRO_BINARY_DIR when it is set, else under the temporary directory.
    const QString dir
        = qEnvironmentVariable("KAVRO_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/screens");
    QDir().mkpath(dir);
    // Named by data tag, so the third row writes prompter-light-alpha0.2.png.
    QVERIFY(shot.save(
        dir + QStringLiteral("/prompter-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));

    // A point of plain desktop under the background, right of the stripes and below the text.
    const QPoint sample
        = QPoint(600, view.height() - view.controlBar()->height() - 30) + view.pos() - area.topLeft();
    const QColor seen = shot.pixelColor(sample);
    const QColor bg = QColor::fromString(backgroundColor);
    // A linear mix truncated to int: the dark row gives 40·0.5 + 0 = 20 red, 22 green and 26 blue;
    // the last row gives 236·0.8 + 255·0.2 = 239.8, so 239 red.
    const auto blend = [&](int d, int b) { return int(d * (1 - alpha) + b * alpha); };
    const QColor expected(
        blend(desktop.red(), bg.red()), blend(desktop.green(), bg.green()), blend(desktop.blue(), bg.blue()));
    qInfo() << "sampled" << seen << "expected about" << expected;
    // Each channel may differ from the computed blend by up to 16.
    QVERIFY(qAbs(seen.red() - expected.red()) <= 16);
    QVERIFY(qAbs(seen.green() - expected.green()) <= 16);
    QVERIFY(qAbs(seen.blue() - expected.blue()) <= 16);
}

QTEST_MAIN(TestPrompterScreens)
#include "TestPrompterScreens.moc"
