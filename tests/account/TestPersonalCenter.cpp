// The personal center: the user's rows, the avatar and its fallback, the sign-out confirmation's
// ways out, and the sign-out itself (two entries nulled in order, view restarted, nothing else touched).
#include "ScriptedPeer.h"
#include "support/TempSettings.h"

#include "account/AccountSettings.h"
#include "account/widgets/AvatarImage.h"
#include "account/widgets/PersonalCenterPage.h"
#include "account/widgets/SignOutConfirmation.h"
#include "host/SettingsStore.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

class TestPersonalCenter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void showsTheUser_data();
    void showsTheUser();
    void avatarLoadsOrFallsBack();
    void cancellingChangesNothing_data();
    void cancellingChangesNothing();
    void confirmSignsOut();
};

namespace {
struct Rig {
    TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    QStringList restarts;
    QWidget window;
    PersonalCenterPage* page = nullptr;

    void build()
    {
        window.resize(600, 400);
        page = new PersonalCenterPage(*store, [this](const QString& r) { restarts << r; }, &window);
        page->resize(600, 400);
        window.show();
    }
};
} // namespace

void TestPersonalCenter::showsTheUser_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("mobile");
    QTest::newRow("with mobile") << R"({"nickname":"小明","uuid":"u-1","mobile":"13800138000"})" << "小明" << "u-1" << "13800138000";
    QTest::newRow("without mobile") << R"({"nickname":"a","uuid":7})" << "a" << "7" << "未绑定";
    QTest::newRow("empty mobile") << R"({"nickname":"a","uuid":"x","mobile":""})" << "a" << "x" << "未绑定";
    QTest::newRow("no user") << "null" << "" << "" << "未绑定";
}

void TestPersonalCenter::showsTheUser()
{
    QFETCH(QString, user);
    QFETCH(QString, nickname);
    QFETCH(QString, uuid);
    QFETCH(QString, mobile);
    Rig rig;
    rig.store->set(settings::user, Json::parse(user.toStdString()));
    rig.build();
    QCOMPARE(rig.page->nicknameLabel()->text(), nickname);
    QCOMPARE(rig.page->uuidLabel()->text(), uuid);
    QCOMPARE(rig.page->mobileLabel()->text(), mobile);
    QCOMPARE(rig.page->signOutButton()->text(), QStringLiteral("退出登录"));
    QVERIFY(!rig.page->avatar()->showsPicture());
    QCOMPARE(rig.page->avatar()->size(), QSize(40, 40));
}

void TestPersonalCenter::avatarLoadsOrFallsBack()
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    ScriptedPeer good;
    good.setReply(200, png, "image/png");
    ScriptedPeer broken;
    broken.setReply(200, "not a picture", "image/png");

    Rig rig;
    rig.store->set(settings::user, Json{{"nickname", "n"}, {"avatar_url", (good.baseUrl() + "/a.png").toStdString()}});
    rig.build();
    QTRY_VERIFY(rig.page->avatar()->showsPicture());
    QCOMPARE(good.requests().size(), 1);

    // A new login from another window brings a picture that cannot be read: the figure returns.
    auto other = rig.settings.makeStore();
    other->set(settings::user, Json{{"nickname", "m"}, {"avatar_url", (broken.baseUrl() + "/b.png").toStdString()}});
    QTRY_COMPARE(rig.page->nicknameLabel()->text(), QStringLiteral("m"));
    QTRY_COMPARE(broken.requests().size(), 1);
    QTRY_VERIFY(!rig.page->avatar()->showsPicture());

    // Only web addresses are fetched.
    other->set(settings::user, Json{{"avatar_url", "file:///etc/passwd"}});
    QTRY_VERIFY(rig.page->nicknameLabel()->text().isEmpty());
    QVERIFY(!rig.page->avatar()->showsPicture());
}

void TestPersonalCenter::cancellingChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("再想想") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("click outside") << "outside";
}

void TestPersonalCenter::cancellingChangesNothing()
{
    QFETCH(QString, how);
    Rig rig;
    const Json session{{"token", "t"}};
    rig.store->set(settings::token, session);
    rig.store->set(settings::user, Json{{"nickname", "n"}});
    rig.build();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    QTest::mouseClick(rig.page->signOutButton(), Qt::LeftButton);
    SignOutConfirmation* dialog = rig.page->confirmation();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(QApplication::focusWidget(), dialog->confirmButton());
    QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("再想想"));
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("确认"));
    if (how == QLatin1String("button")) {
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(dialog->confirmButton(), Qt::Key_Escape);
    } else {
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    }
    QTRY_VERIFY(!rig.page->confirmation());
    QVERIFY(rig.store->get(settings::token) == session);
    QVERIFY(!rig.store->get(settings::user).is_null());
    QVERIFY(rig.restarts.isEmpty());
}

void TestPersonalCenter::confirmSignsOut()
{
    Rig rig;
    rig.store->set(settings::token, Json{{"token", "t"}});
    rig.store->set(settings::user, Json{{"nickname", "n"}});
    rig.store->set(settings::env, "dev");
    rig.store->set(settings::codeCountdown, 123);
    rig.build();
    auto other = rig.settings.makeStore();
    QStringList order;
    other->watch(settings::token, other.get(), [&order](const Json&) { order << QStringLiteral("token"); });
    other->watch(settings::user, other.get(), [&order](const Json&) { order << QStringLiteral("user"); });

    QTest::mouseClick(rig.page->signOutButton(), Qt::LeftButton);
    QTest::keyClick(rig.page->confirmation()->confirmButton(), Qt::Key_Space);
    QCOMPARE(rig.restarts, QStringList{QStringLiteral("/")});
    QVERIFY(rig.store->get(settings::token).is_null());
    QVERIFY(rig.store->get(settings::user).is_null());
    QTRY_COMPARE(order, (QStringList{QStringLiteral("token"), QStringLiteral("user")}));
    // Everything else stays.
    auto fresh = rig.settings.makeStore();
    QCOMPARE(fresh->get(settings::env).get<std::string>(), std::string("dev"));
    QCOMPARE(fresh->get(settings::codeCountdown).get<int>(), 123);
    QVERIFY(fresh->has(settings::token));   // stored as null, not removed
}

QTEST_MAIN(TestPersonalCenter)
#include "TestPersonalCenter.moc"
