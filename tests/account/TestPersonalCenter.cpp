// The personal center: the user's rows, the avatar and its fallback, the sign-out confirmation's
// ways out, and the sign-out itself (two entries nulled in order, view restarted, nothing else touched).
#include "ScriptedPeer.h"
#include "account/AccountSettings.h"
#include "account/widgets/AvatarImage.h"
#include "account/widgets/PersonalCenterPage.h"
#include "account/widgets/SignOutConfirmation.h"
#include "host/Palette.h"
#include "host/SettingsStore.h"
#include "support/ImageChecks.h"
#include "support/TempSettings.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

// Drives a PersonalCenterPage over a temporary settings store and checks what it shows and what
// signing out does. Each test seeds the store, builds the page inside a plain window, then reads
// the page's labels, avatar and confirmation dialog through its accessors. Avatar pictures come
// from a ScriptedPeer, so the test can count requests. A second store opened on the same
// TempSettings writes settings the way another window would, and the page or the test's watchers
// must react to it. Restarts are recorded through the callback handed to the page, so no real
// navigation happens.
class TestPersonalCenter : public QObject {
    Q_OBJECT
private slots:
    // Test mode makes QStandardPaths resolve to test locations, so nothing lands in the user's own
    // settings or caches.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void showsTheUser_data();
    void showsTheUser();
    void avatarLoadsOrFallsBack();
    void avatarSizeCap_data();
    void avatarSizeCap();
    void confirmationCardIsOpaque_data();
    void confirmationCardIsOpaque();
    void cancellingChangesNothing_data();
    void cancellingChangesNothing();
    void confirmSignsOut_data();
    void confirmSignsOut();
};

namespace {
// Members are built top to bottom, so the store exists before build() uses it. They are destroyed
// in reverse, so the window, and with it the page that holds a reference to the store, goes before
// the store and the settings.
struct Rig {
    TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    // Every route passed to the restart callback, in order. It stays empty after a cancel and is
    // exactly "/" after a sign-out.
    QStringList restarts;
    QWidget window;
    // Owned by window through the Qt parent, so it is deleted with it. It stays null until
    // build().
    PersonalCenterPage* page = nullptr;

    // Tests write the user into the store before calling this, so the page's first state already
    // reflects it.
    void build()
    {
        window.resize(600, 400);
        // The callback captures this. That holds because the page dies with window, a member of
        // the same Rig.
        page = new PersonalCenterPage(
            *store, [this](const QString& r) { restarts << r; }, &window);
        page->resize(600, 400);
        window.show();
    }
};
} // namespace

// Each row gives the user JSON as text and the three label texts expected. A numeric uuid 7 must
// show as "7", and a missing or empty mobile shows the same placeholder. A user of JSON null
// leaves nickname and uuid empty. The last row carries tags that must come through verbatim.
void TestPersonalCenter::showsTheUser_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("mobile");
    QTest::newRow("with mobile") << R"({"nickname":"小明","uuid":"u-1","mobile":"13800138000"})"
                                 << "小明"
                                 << "u-1"
                                 << "13800138000";
    QTest::newRow("without mobile") << R"({"nickname":"a","uuid":7})"
                                    << "a"
                                    << "7"
                                    << "未绑定";
    QTest::newRow("empty mobile") << R"({"nickname":"a","uuid":"x","mobile":""})"
                                  << "a"
                                  << "x"
                                  << "未绑定";
    QTest::newRow("no user") << "null"
                             << ""
                             << ""
                             << "未绑定";
    QTest::newRow("markup from the server")
        << R"({"nickname":"<b>测试</b>","uuid":"<i>u</i>","mobile":"<a href='x'>1</a>"})"
        << "<b>测试</b>"
        << "<i>u</i>"
        << "<a href='x'>1</a>";
}

void TestPersonalCenter::showsTheUser()
{
    QFETCH(QString, user);
    QFETCH(QString, nickname);
    QFETCH(QString, uuid);
    QFETCH(QString, mobile);
    Rig rig;
    // The text "null" parses to a JSON null, so the user entry holds null rather than being
    // absent.
    rig.store->set(settings::user, Json::parse(user.toStdString()));
    rig.build();
    QCOMPARE(rig.page->nicknameLabel()->text(), nickname);
    QCOMPARE(rig.page->uuidLabel()->text(), uuid);
    QCOMPARE(rig.page->mobileLabel()->text(), mobile);
    // Shown as the characters they are, never interpreted as markup.
    for (const QLabel* label :
        { rig.page->nicknameLabel(), rig.page->uuidLabel(), rig.page->mobileLabel() }) {
        // With Qt's default AutoText, a label could render the markup row as rich text, which
        // would change both the look and what is shown.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    QCOMPARE(rig.page->signOutButton()->text(), QStringLiteral("退出登录"));
    // No row has an avatar_url, so every row must show the fallback figure at the fixed 40x40
    // size.
    QVERIFY(!rig.page->avatar()->showsPicture());
    QCOMPARE(rig.page->avatar()->size(), QSize(40, 40));
}

void TestPersonalCenter::avatarLoadsOrFallsBack()
{
    // One peer serves a decodable PNG. The other sends bytes labelled image/png that are not an
    // image, so only decoding can tell them apart.
    ScriptedPeer good;
    good.setReply(200, paddedPng(), "image/png");
    ScriptedPeer broken;
    broken.setReply(200, "not a picture", "image/png");

    Rig rig;
    rig.store->set(settings::user,
        Json { { "nickname", "n" }, { "avatar_url", (good.baseUrl() + "/a.png").toStdString() } });
    rig.build();
    // The fetch is asynchronous, so the check retries until the picture arrives.
    QTRY_VERIFY(rig.page->avatar()->showsPicture());
    // One user with one address must cause exactly one fetch.
    QCOMPARE(good.requests().size(), 1);

    // A new login from another window brings a picture that cannot be read: the figure returns.
    auto other = rig.settings.makeStore();
    // The page sees this write only through the shared settings. The nickname check below waits
    // for that change to reach it.
    other->set(settings::user,
        Json { { "nickname", "m" }, { "avatar_url", (broken.baseUrl() + "/b.png").toStdString() } });
    QTRY_COMPARE(rig.page->nicknameLabel()->text(), QStringLiteral("m"));
    QTRY_COMPARE(broken.requests().size(), 1);
    QTRY_VERIFY(!rig.page->avatar()->showsPicture());

    // Only web addresses are fetched.
    other->set(settings::user, Json { { "avatar_url", "file:///etc/passwd" } });
    QTRY_VERIFY(rig.page->nicknameLabel()->text().isEmpty());
    QVERIFY(!rig.page->avatar()->showsPicture());
}

// The rows straddle the cap: 5*1024*1024 = 5,242,880 bytes is shown, and 5,242,881 is not.
void TestPersonalCenter::avatarSizeCap_data()
{
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<bool>("shown");
    QTest::newRow("4 MB") << qsizetype(4 * 1024 * 1024) << true;
    QTest::newRow("5 MB exactly") << qsizetype(5 * 1024 * 1024) << true;
    QTest::newRow("5 MB and a byte") << qsizetype(5 * 1024 * 1024 + 1) << false;
    QTest::newRow("6 MB") << qsizetype(6 * 1024 * 1024) << false;
}

void TestPersonalCenter::avatarSizeCap()
{
    QFETCH(qsizetype, bytes);
    QFETCH(bool, shown);
    ScriptedPeer peer;
    // paddedPng(bytes) gives a reply body of the row's size.
    peer.setReply(200, test::paddedPng(bytes), "image/png");
    Rig rig;
    rig.store->set(settings::user,
        Json { { "nickname", "n" }, { "avatar_url", (peer.baseUrl() + "/a.png").toStdString() } });
    rig.window.resize(600, 400);
    // Built by hand with no restart callback and no show(), so the spy below can attach before the
    // event loop lets the fetch finish.
    rig.page = new PersonalCenterPage(*rig.store, {}, &rig.window);
    QSignalSpy loaded(rig.page->avatar(), &AvatarImage::loaded);
    rig.page->avatar()->setSource(peer.baseUrl() + "/a.png"); // already loading: no second request
    // The default QTRY timeout is 5 s. Twenty seconds leaves room to transfer and decode up to 6
    // MiB.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 20000);
    // The signal's first argument tells whether the picture was accepted, so it must match what
    // the avatar then reports.
    QCOMPARE(loaded.at(0).at(0).toBool(), shown);
    QCOMPARE(rig.page->avatar()->showsPicture(), shown);
    QCOMPARE(peer.requests().size(), 1);
}

void TestPersonalCenter::confirmationCardIsOpaque_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark screen") << true;
    QTest::newRow("light screen") << false;
}

// In a transparent window (the prompter window) the card must still bring its own background, in the
// colours of the screen it was opened from, with text that stands out.
void TestPersonalCenter::confirmationCardIsOpaque()
{
    QFETCH(bool, dark);
    TempSettings settings;
    auto store = settings.makeStore();
    store->set(settings::user, Json { { "nickname", "n" } });
    QWidget window;
    // Pixels that nothing paints stay transparent, so the alpha checks below can tell the card's
    // own background from the window.
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(700, 500);
    // The palette is set on an intermediate widget, so the page and its dialog must take their
    // colours from it.
    auto* view = new QWidget(&window);
    const QPalette palette = paletteFor(dark ? ColorScheme::Dark : ColorScheme::Light);
    view->setPalette(palette);
    view->resize(window.size());
    auto* page = new PersonalCenterPage(*store, {}, view);
    page->resize(view->size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(page->signOutButton(), Qt::LeftButton);
    SignOutConfirmation* dialog = page->confirmation();
    QVERIFY(dialog && dialog->isVisible());
    QWidget* card = dialog->card();
    // ARGB32 keeps a per-pixel alpha channel, which qAlpha reads.
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect cardRect(card->mapTo(&window, QPoint(0, 0)), card->size());
    const auto [background, contrast]
        = test::backgroundAndContrast(image.copy(cardRect.adjusted(6, 6, -6, -6)));
    QCOMPARE(qAlpha(background), 255);
    QCOMPARE(QColor(background), palette.color(QPalette::Window));
    // The card's most common colour must be opaque and equal the palette's Window colour. The text
    // must differ from it by more than 128.
    QVERIFY2(contrast > 128, qPrintable(QStringLiteral("text contrast %1").arg(contrast)));
    // The backdrop around the card still lets the window show through, dimmed.
    QVERIFY(qAlpha(image.pixel(3, 3)) < 255);
}

// Only the "how" column steers the test. The row names are labels.
void TestPersonalCenter::cancellingChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("再想想") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("click outside") << "outside";
    QTest::newRow("Return on the focused 再想想") << "return on cancel";
}

void TestPersonalCenter::cancellingChangesNothing()
{
    QFETCH(QString, how);
    Rig rig;
    const Json session { { "token", "t" } };
    rig.store->set(settings::token, session);
    rig.store->set(settings::user, Json { { "nickname", "n" } });
    rig.build();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    QTest::mouseClick(rig.page->signOutButton(), Qt::LeftButton);
    SignOutConfirmation* dialog = rig.page->confirmation();
    QVERIFY(dialog && dialog->isVisible());
    // The dialog opens with focus on the confirm button. That is why Escape is sent there and why
    // the Return row moves focus first.
    QCOMPARE(QApplication::focusWidget(), dialog->confirmButton());
    QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("再想想"));
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("确认"));
    if (how == QLatin1String("button")) {
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(dialog->confirmButton(), Qt::Key_Escape);
    } else if (how == QLatin1String("return on cancel")) {
        dialog->cancelButton()->setFocus(Qt::TabFocusReason);
        // Return on a focused cancel button must cancel, even though confirm is the default focus.
        QTest::keyClick(dialog->cancelButton(), Qt::Key_Return);
    } else {
        // Dialog-local (3, 3) is in the backdrop corner, outside the card, the same spot the
        // opacity test finds translucent.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    }
    // The dialog goes away asynchronously. confirmation() returns null once it has.
    QTRY_VERIFY(!rig.page->confirmation());
    // The token must still equal the exact object written before, not merely be non-null.
    QVERIFY(rig.store->get(settings::token) == session);
    QVERIFY(!rig.store->get(settings::user).is_null());
    QVERIFY(rig.restarts.isEmpty());
}

void TestPersonalCenter::confirmSignsOut_data()
{
    // The key pressed on the focused "确认".
    QTest::addColumn<int>("key");
    // Space, Return and Enter must each activate the focused confirm button.
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestPersonalCenter::confirmSignsOut()
{
    QFETCH(int, key);
    Rig rig;
    rig.store->set(settings::token, Json { { "token", "t" } });
    rig.store->set(settings::user, Json { { "nickname", "n" } });
    // env and codeCountdown are seeded only to prove that sign-out leaves them alone.
    rig.store->set(settings::env, "dev");
    rig.store->set(settings::codeCountdown, 123);
    rig.build();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    auto other = rig.settings.makeStore();
    QStringList order;
    // The watchers sit on a second store, so they record the order in which the shared settings
    // announce the changes. The store itself is the context object.
    other->watch(settings::token, other.get(), [&order](const Json&) { order << QStringLiteral("token"); });
    other->watch(settings::user, other.get(), [&order](const Json&) { order << QStringLiteral("user"); });

    QTest::mouseClick(rig.page->signOutButton(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), rig.page->confirmation()->confirmButton());
    QTest::keyClick(rig.page->confirmation()->confirmButton(), Qt::Key(key));
    // Compared without waiting, so the restart to "/" has already happened when keyClick returns.
    QCOMPARE(rig.restarts, QStringList { QStringLiteral("/") });
    QVERIFY(rig.store->get(settings::token).is_null());
    QVERIFY(rig.store->get(settings::user).is_null());
    // The other store hears the changes later. Token must be nulled before user.
    QTRY_COMPARE(order, (QStringList { QStringLiteral("token"), QStringLiteral("user") }));
    // Everything else stays.
    auto fresh = rig.settings.makeStore();
    QCOMPARE(fresh->get(settings::env).get<std::string>(), std::string("dev"));
    QCOMPARE(fresh->get(settings::codeCountdown).get<int>(), 123);
    QVERIFY(fresh->has(settings::token)); // stored as null, not removed
}

QTEST_MAIN(TestPersonalCenter)
#include "TestPersonalCenter.moc"
