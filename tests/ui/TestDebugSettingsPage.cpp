// The debug page in a signed-in main-window view: the restart button's visibility rules, "开发环境"
// without the restart (still signed in, requests to the development server with the same token), and
// the restart (user and token cleared, the view rebuilt at its route, which then shows the login).
#include "SignedInMainView.h"
#include "account/ApiClient.h"
#include "account/widgets/LoginScreen.h"
#include "ui/widgets/DebugSettingsPage.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using namespace kavro;

namespace {
struct Rig : test::SignedInMainView {
    Rig()
        : SignedInMainView(Json { { "nickname", "n" } }, true)
    {
    }
    DebugSettingsPage* openDebug()
    {
        dialog()->open(QStringLiteral("debug"));
        clock.advance(SettingsDialog::kOpenMs);
        return qobject_cast<DebugSettingsPage*>(dialog()->pageWidget());
    }
};
} // namespace

class TestDebugSettingsPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void restartButtonVisibility();
    void developmentWithoutRestart();
    void restart();
};

void TestDebugSettingsPage::restartButtonVisibility()
{
    Rig rig;
    DebugSettingsPage* page = rig.openDebug();
    QVERIFY(page);
    QCOMPARE(page->environmentList()->currentText(), QStringLiteral("正式环境"));
    QVERIFY(page->restartButton()->isHidden());
    // Choosing the environment already stored counts as a choice too.
    page->environmentList()->setCurrentIndex(0);
    emit page->environmentList()->activated(0);
    QVERIFY(!page->restartButton()->isHidden());
    // Another window changing "env" away from this visit's choice hides it.
    auto other = rig.temp.makeStore();
    other->set(settings::env, "dev");
    QTRY_VERIFY(page->restartButton()->isHidden());
    // Leaving the page forgets the choice.
    QTest::mouseClick(rig.dialog()->entryButton(QStringLiteral("basic")), Qt::LeftButton);
    QTest::mouseClick(rig.dialog()->entryButton(QStringLiteral("debug")), Qt::LeftButton);
    page = qobject_cast<DebugSettingsPage*>(rig.dialog()->pageWidget());
    QVERIFY(page);
    QVERIFY(page->restartButton()->isHidden());
    QCOMPARE(page->environmentList()->currentText(), QStringLiteral("开发环境"));
}

void TestDebugSettingsPage::developmentWithoutRestart()
{
    Rig rig;
    DebugSettingsPage* page = rig.openDebug();
    page->environmentList()->setCurrentIndex(1);
    emit page->environmentList()->activated(1);
    QCOMPARE(rig.view->settings().get(settings::env), Json("dev"));
    QVERIFY(!page->restartButton()->isHidden());
    rig.dialog()->closeDialog();
    rig.clock.advance(SettingsDialog::kCloseMs + 20);
    // Still signed in; the next request goes to the development server with the same token.
    QVERIFY(rig.view->settings().get(settings::token).is_object());
    QVERIFY(rig.view->findChild<MainLayout*>());
    const int before = rig.dev.requests().size();
    bool answered = false;
    rig.view->service<ApiClient>().request(QStringLiteral("list_content"),
        Json { { "limit", 50 }, { "offset", 0 } }, nullptr,
        [&](Result<Json, HttpError>) { answered = true; });
    QTRY_VERIFY(answered);
    QCOMPARE(rig.dev.requests().size(), before + 1);
    QCOMPARE(
        rig.dev.requests().last().header("Authorization").value_or("missing"), QByteArray("Bearer tok-1"));
}

void TestDebugSettingsPage::restart()
{
    Rig rig;
    QStringList order;
    rig.view->settings().watch(settings::user, rig.view.get(),
        [&](const Json& v) { order << (v.is_null() ? "user null" : "user"); });
    rig.view->settings().watch(settings::token, rig.view.get(),
        [&](const Json& v) { order << (v.is_null() ? "token null" : "token"); });
    QSignalSpy restarts(rig.view.get(), &WindowView::restartRequested);
    DebugSettingsPage* page = rig.openDebug();
    page->environmentList()->setCurrentIndex(1);
    emit page->environmentList()->activated(1);
    QTest::mouseClick(page->restartButton(), Qt::LeftButton);
    QCOMPARE(order, (QStringList { "user null", "token null" }));
    QTRY_COMPARE(restarts.count(), 1);
    QCOMPARE(restarts.at(0).at(0).toString(), QStringLiteral("/"));
    // The window manager rebuilds the view at "/", where the new view's guard shows the login screen; the
    // old view, about to go, no longer turns to the login screen itself (that fetched the QR code twice).
    QVERIFY(qobject_cast<LoginScreen*>(rig.view->screen()) == nullptr);
    QCOMPARE(rig.view->settings().get(settings::env), Json("dev"));
}

QTEST_MAIN(TestDebugSettingsPage)
#include "TestDebugSettingsPage.moc"
