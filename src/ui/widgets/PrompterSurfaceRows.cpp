/*
 * Builds the mirror switches and the eye-line switch and slider, and binds each one to its setting
 * in the store. Every user change writes the setting at once. Store notices update the widgets
 * under signal blockers, so showing a stored value never writes it back. The eye-line setting
 * holds a fraction of the window height or null. The slider works in whole percent, and the
 * conversions between the two round by multiplying or dividing by 100.
 */
#include "ui/widgets/PrompterSurfaceRows.h"

#include "host/SettingsStore.h"
#include "prompter/PrompterColors.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/ValueSlider.h"
#include "ui/widgets/SettingsRows.h"
#include "ui/widgets/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

namespace kavro {

PrompterSurfaceRows::PrompterSurfaceRows(SettingsStore& store, QWidget* bubbleHost, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("PrompterSurfaceRows"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    // The inner lambdas keep key by reference, so the key must outlive these rows. The keys passed
    // in are named settings entries.
    const auto flagRow = [&](const QString& label, const SettingKey<bool>& key) {
        auto* toggle = new ToggleSwitch(this);
        toggle->setObjectName(QString::fromLatin1(key.name));
        settingsrows::addRow(rows, this, label, QString(), toggle);
        const auto show = [toggle, &key](const Json& value) {
            // Blocking toggled while the stored value is applied keeps the write-back connection
            // below from firing.
            const QSignalBlocker block(toggle);
            toggle->setChecked(key.read(value));
        };
        show(m_store.get(key));
        m_store.watch(key, this, show);
        // Only a toggle that reaches the switch unblocked, from the user, writes the boolean.
        connect(toggle, &QAbstractButton::toggled, this, [this, &key](bool on) { m_store.set(key, on); });
        return toggle;
    };
    m_horizontal = flagRow(QStringLiteral("水平镜像"), settings::mirrorHorizontal);
    m_vertical = flagRow(QStringLiteral("垂直镜像"), settings::mirrorVertical);

    m_eyeLine = new ToggleSwitch(this);
    m_eyeLine->setObjectName(QStringLiteral("eyeLine"));
    settingsrows::addRow(rows, this, QStringLiteral("视线参考线"),
        QStringLiteral("在提词窗口的固定高度显示一条半透明横线"), m_eyeLine);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setContentsMargins(16, 8, 16, 8);
    sliderRow->setSpacing(0);
    sliderRow->addWidget(settingsrows::rowLabel(QStringLiteral("参考线高度"), this));
    settingsrows::addGap(sliderRow, 80);
    // In percent of the window height, over the entry's own range.
    m_eyeLineSlider = new ValueSlider(static_cast<int>(std::lround(settings::eyeLine.bounds->minimum * 100)),
        static_cast<int>(std::lround(settings::eyeLine.bounds->maximum * 100)), bubbleHost, this);
    m_eyeLineSlider->setObjectName(QStringLiteral("eyeLineHeight"));
    m_eyeLineSlider->setPageStep(1);
    // The bubble text shows the position as a percentage, for example "35%".
    m_eyeLineSlider->setValueText([](int value) { return QString::number(value) + QLatin1Char('%'); });
    sliderRow->addWidget(m_eyeLineSlider, 1);
    rows->addLayout(sliderRow);

    // The guide is shown once now, then updated whenever "eyeLine" changes.
    showEyeLine(m_store.get(settings::eyeLine));
    m_store.watch(settings::eyeLine, this, [this](const Json& value) { showEyeLine(value); });
    connect(m_eyeLine, &QAbstractButton::toggled, this, [this](bool on) {
        m_eyeLineSlider->setEnabled(on);
        // Switching on writes the slider's current position; for example, 35 is written as 0.35.
        // Switching off writes null and disables the slider, which keeps its position.
        m_store.set(settings::eyeLine, on ? Json(m_eyeLineSlider->value() / 100.0) : Json(nullptr));
    });
    // Every movement is written at once, so the guide in the prompter follows the thumb.
    connect(m_eyeLineSlider, &QSlider::valueChanged, this, [this](int value) {
        // The slider is disabled while the switch is off. This check also stops a change made in
        // code from writing while the guide is off.
        if (m_eyeLine->isChecked()) {
            m_store.set(settings::eyeLine, value / 100.0);
        }
    });
}

void PrompterSurfaceRows::showEyeLine(const Json& value)
{
    // An empty result means null, that is, the guide is off.
    const auto fraction = settings::eyeLine.read(value);
    // Both widgets are blocked, so that applying the stored state triggers neither the switch's
    // write nor the slider's write.
    const QSignalBlocker blockSwitch(m_eyeLine);
    const QSignalBlocker blockSlider(m_eyeLineSlider);
    m_eyeLine->setChecked(fraction.has_value());
    m_eyeLineSlider->setEnabled(fraction.has_value());
    // For example, a stored 0.42 moves the slider to 42.
    if (fraction) {
        m_eyeLineSlider->setValue(static_cast<int>(std::lround(*fraction * 100)));
    } else if (m_eyeLineSlider->value() == 0) {
        m_eyeLineSlider->setValue(kDefaultEyeLine);
    }
}

} // namespace kavro
