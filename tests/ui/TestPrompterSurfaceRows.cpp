// The rows for mirroring and the eye-line guide on the "设置" page: each switch writes its setting at once,
// the guide's switch writes null when off and the slider's height when on, the slider writes every
// movement while the guide is on and nothing while it is off, and the rows follow other windows' writes.
#include "host/SettingsStore.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/ValueSlider.h"
#include "support/TempSettings.h"
#include "ui/widgets/PrompterSurfaceRows.h"
#include "ui/widgets/ToggleSwitch.h"

#include <QLabel>
#include <QtTest>

using namespace kavro;

class TestPrompterSurfaceRows : public QObject {
    Q_OBJECT
private slots:
    void labelsInTheRows();
    void mirrorSwitchesWriteAndFollow_data();
    void mirrorSwitchesWriteAndFollow();
    void eyeLineSwitchAndSlider();
};

void TestPrompterSurfaceRows::labelsInTheRows()
{
    test::TempSettings temp;
    auto store = temp.makeStore();
    QWidget page;
    PrompterSurfaceRows rows(*store, &page, &page);
    QStringList labels;
    for (const QLabel* label : rows.findChildren<QLabel*>()) {
        labels << label->text();
    }
    QVERIFY(labels.contains(QStringLiteral("水平镜像")));
    QVERIFY(labels.contains(QStringLiteral("垂直镜像")));
    QVERIFY(!rows.mirrorHorizontalSwitch()->isChecked());
    QVERIFY(!rows.mirrorVerticalSwitch()->isChecked());
    QVERIFY(!rows.eyeLineSwitch()->isChecked());
    QVERIFY(!rows.eyeLineSlider()->isEnabled());
}

void TestPrompterSurfaceRows::mirrorSwitchesWriteAndFollow_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("水平镜像") << false;
    QTest::newRow("垂直镜像") << true;
}

void TestPrompterSurfaceRows::mirrorSwitchesWriteAndFollow()
{
    QFETCH(bool, vertical);
    test::TempSettings temp;
    auto store = temp.makeStore();
    auto other = temp.makeStore();
    QWidget page;
    PrompterSurfaceRows rows(*store, &page, &page);
    ToggleSwitch* toggle = vertical ? rows.mirrorVerticalSwitch() : rows.mirrorHorizontalSwitch();
    ToggleSwitch* otherToggle = vertical ? rows.mirrorHorizontalSwitch() : rows.mirrorVerticalSwitch();
    const auto& key = vertical ? settings::mirrorVertical : settings::mirrorHorizontal;
    const auto& otherKey = vertical ? settings::mirrorHorizontal : settings::mirrorVertical;

    toggle->click();
    QVERIFY(store->get(key) == Json(true));
    QVERIFY(store->get(otherKey) == Json(false)); // the default: nothing written for the other switch
    QVERIFY(!otherToggle->isChecked());
    toggle->click();
    QVERIFY(store->get(key) == Json(false));

    other->set(key, true);
    QCoreApplication::processEvents();
    QVERIFY(toggle->isChecked());
    other->set(key, "yes"); // not a truth value: off
    QCoreApplication::processEvents();
    QVERIFY(!toggle->isChecked());
    QVERIFY(store->get(key) == Json("yes")); // showing a value writes nothing back
}

void TestPrompterSurfaceRows::eyeLineSwitchAndSlider()
{
    test::TempSettings temp;
    auto store = temp.makeStore();
    auto other = temp.makeStore();
    QWidget page;
    PrompterSurfaceRows rows(*store, &page, &page);
    ValueSlider* slider = rows.eyeLineSlider();
    QCOMPARE(slider->value(), PrompterSurfaceRows::kDefaultEyeLine);

    slider->setValue(60); // off: moving the slider writes nothing
    QVERIFY(store->get(settings::eyeLine).is_null());
    rows.eyeLineSwitch()->click();
    QVERIFY(slider->isEnabled());
    QVERIFY(store->get(settings::eyeLine) == Json(0.6));
    slider->setValue(25);
    QVERIFY(store->get(settings::eyeLine) == Json(0.25));
    rows.eyeLineSwitch()->click();
    QVERIFY(store->get(settings::eyeLine).is_null());
    QVERIFY(!slider->isEnabled());

    other->set(settings::eyeLine, 0.72);
    QCoreApplication::processEvents();
    QVERIFY(rows.eyeLineSwitch()->isChecked());
    QCOMPARE(slider->value(), 72);
    other->set(settings::eyeLine, 3); // clamped as the prompter reads it
    QCoreApplication::processEvents();
    QCOMPARE(slider->value(), 100);
    QVERIFY(store->get(settings::eyeLine) == Json(3));
    other->set(settings::eyeLine, nullptr);
    QCoreApplication::processEvents();
    QVERIFY(!rows.eyeLineSwitch()->isChecked());
    QCOMPARE(slider->value(), 100); // the last height stays for the next time it is switched on
}

QTEST_MAIN(TestPrompterSurfaceRows)
#include "TestPrompterSurfaceRows.moc"
