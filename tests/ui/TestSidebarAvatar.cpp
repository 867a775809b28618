// The sidebar's avatar: the nickname tooltip shows the server's text as it is (never as markup), and
// the picture obeys the same 5 MB limit as the personal center's.
#include "../account/ScriptedPeer.h"
#include "support/ImageChecks.h"
#include "ui/widgets/Sidebar.h"

#include <QNetworkReply>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

class TestSidebarAvatar : public QObject {
    Q_OBJECT
private slots:
    void tooltipIsPlainText_data();
    void tooltipIsPlainText();
    void pictureSizeCap_data();
    void pictureSizeCap();
};

namespace {
// What a tooltip shows for `tip`: Qt treats text that looks like markup as rich text.
QString shownText(const QString& tip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(tip)) {
        document.setHtml(tip);
    } else {
        document.setPlainText(tip);
    }
    return document.toPlainText();
}
} // namespace

void TestSidebarAvatar::tooltipIsPlainText_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::newRow("plain") << QStringLiteral("小明");
    QTest::newRow("bold markup") << QStringLiteral("<b>测试</b>");
    QTest::newRow("link markup") << QStringLiteral("<a href=\"https://example.invalid\">点我</a>");
    QTest::newRow("entity") << QStringLiteral("a &amp; b");
    QTest::newRow("empty") << QString();
}

void TestSidebarAvatar::tooltipIsPlainText()
{
    QFETCH(QString, nickname);
    Sidebar sidebar;
    sidebar.setUserInfo(Json { { "nickname", nickname.toStdString() } });
    const QString tip = sidebar.avatarButton()->toolTip();
    if (nickname.isEmpty()) {
        QVERIFY(tip.isEmpty()); // no tooltip at all
        return;
    }
    QCOMPARE(shownText(tip), nickname);
}

void TestSidebarAvatar::pictureSizeCap_data()
{
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<bool>("shown");
    QTest::newRow("4 MB") << qsizetype(4 * 1024 * 1024) << true;
    QTest::newRow("5 MB and a byte") << qsizetype(5 * 1024 * 1024 + 1) << false;
    QTest::newRow("6 MB") << qsizetype(6 * 1024 * 1024) << false;
}

void TestSidebarAvatar::pictureSizeCap()
{
    QFETCH(qsizetype, bytes);
    QFETCH(bool, shown);
    ScriptedPeer peer;
    peer.setReply(200, paddedPng(bytes), "image/png");

    Sidebar sidebar;
    sidebar.setUserInfo(
        Json { { "nickname", "n" }, { "avatar_url", (peer.baseUrl() + "/a.png").toStdString() } });
    QTRY_COMPARE(peer.requests().size(), 1);
    // Done once no download of the sidebar is left.
    QTRY_VERIFY_WITH_TIMEOUT(sidebar.findChildren<QNetworkReply*>().isEmpty(), 20000);
    QCOMPARE(sidebar.showsGenericFigure(), !shown);
}

QTEST_MAIN(TestSidebarAvatar)
#include "TestSidebarAvatar.moc"
