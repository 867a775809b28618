// The width of a toast: as wide as its text on one line up to the window's width less the margins,
// then wrapped at that width with all of the text shown; a window resized narrower wraps the toasts
// it shows.
#include "host/ToastQueue.h"
#include "host/widgets/ToastHost.h"
#include "support/VirtualClock.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QtTest>

using namespace kavro;

namespace {

// The one shown toast's label.
QLabel* toastLabel(ToastHost* host)
{
    const auto labels = host->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    return labels.size() == 1 ? labels.front() : nullptr;
}

// A label like the toast's, never wrapped: the height of one line and the width of the whole text.
QSize oneLineSize(const QLabel* toast)
{
    QLabel single(toast->text());
    single.setStyleSheet(toast->styleSheet());
    single.setFont(toast->font());
    single.ensurePolished();
    return single.sizeHint();
}

} // namespace

class TestToastHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void width_data();
    void width();
    void narrowerWindowWraps();
};

void TestToastHost::initTestCase()
{
    // Chinese text as wide as it is in the program: the offscreen platform has no Chinese font of its
    // own (the program falls back to Noto Sans CJK).
    QVERIFY2(QFontDatabase::addApplicationFont(
                 QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"))
            >= 0,
        "Noto Sans CJK (fonts-noto-cjk) is needed");
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC")));
}

void TestToastHost::width_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("check failed, wide window") << QStringLiteral("检查更新失败，请稍候再试") << 960 << false;
    QTest::newRow("login failed with the server's message")
        << QStringLiteral("登录失败 网络连接失败") << 960 << false;
    QTest::newRow("short, narrow window") << QStringLiteral("登录成功") << 200 << false;
    QTest::newRow("check failed, narrow window") << QStringLiteral("检查更新失败，请稍候再试") << 200 << true;
    QTest::newRow("long Chinese text") << QStringLiteral(
        "登录失败 服务器暂时无法处理这个请求，请检查网络连接是否正常，稍候再试一次或联系客服")
                                       << 420 << true;
    QTest::newRow("long Latin text") << QStringLiteral(
        "登录失败 upstream connection refused while resolving the configured server address")
                                     << 420 << true;
}

void TestToastHost::width()
{
    QFETCH(QString, text);
    QFETCH(int, windowWidth);
    QFETCH(bool, wraps);
    test::VirtualClock clock;
    ToastQueue queue(clock);
    QWidget window;
    window.resize(windowWidth, 400);
    auto* host = new ToastHost(queue, &window);
    window.show();
    queue.show(text, ToastStyle::Error);
    QLabel* label = toastLabel(host);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    const QSize single = oneLineSize(label);
    const int widest = windowWidth - 2 * ToastHost::kMargin;
    if (!wraps) {
        QCOMPARE(label->size(), single);
    } else {
        QCOMPARE(label->width(), widest);
        QVERIFY2(label->height() > single.height(), "a text wider than the window stays on one line");
        // Every line of it is shown.
        QVERIFY(label->wordWrap());
        QCOMPARE(label->height(), label->heightForWidth(widest));
    }
    // In the window's top-right corner, wholly inside it.
    QVERIFY(host->geometry().left() >= ToastHost::kMargin);
    QCOMPARE(host->geometry().right() + 1, windowWidth - ToastHost::kMargin);
}

void TestToastHost::narrowerWindowWraps()
{
    test::VirtualClock clock;
    ToastQueue queue(clock);
    QWidget window;
    window.resize(960, 400);
    auto* host = new ToastHost(queue, &window);
    window.show();
    const QString text = QStringLiteral("检查更新失败，请稍候再试");
    queue.show(text, ToastStyle::Error);
    QLabel* label = toastLabel(host);
    QVERIFY(label);
    const QSize single = oneLineSize(label);
    QCOMPARE(label->size(), single);
    window.resize(160, 400);
    QTRY_COMPARE(label->width(), 160 - 2 * ToastHost::kMargin);
    QVERIFY(label->height() > single.height());
    QCOMPARE(host->geometry().right() + 1, 160 - ToastHost::kMargin);
    window.resize(960, 400);
    QTRY_COMPARE(label->size(), single);
}

QTEST_MAIN(TestToastHost)
#include "TestToastHost.moc"
