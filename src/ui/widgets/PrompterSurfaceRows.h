#pragma once
// Rows of the "设置" page under "提词窗口设置" for reading through glass or into a lens: the switches
// "水平镜像" ("mirrorHorizontal") and "垂直镜像" ("mirrorVertical"), and the eye-line guide ("eyeLine"):
// a switch (off writes null) and a slider for its height in hundredths of the prompter window. Every
// change is written at once and the rows follow changes made in other windows.
#include "host/Json.h"

#include <QWidget>

namespace kavro {

class SettingsStore;
class ToggleSwitch;
class ValueSlider;

class PrompterSurfaceRows : public QWidget {
    Q_OBJECT
public:
    // Where the guide goes when it is switched on while none was set.
    static constexpr int kDefaultEyeLine = 35;

    PrompterSurfaceRows(SettingsStore& store, QWidget* bubbleHost, QWidget* parent = nullptr);

    ToggleSwitch* mirrorHorizontalSwitch() const { return m_horizontal; }
    ToggleSwitch* mirrorVerticalSwitch() const { return m_vertical; }
    ToggleSwitch* eyeLineSwitch() const { return m_eyeLine; }
    ValueSlider* eyeLineSlider() const { return m_eyeLineSlider; }

private:
    void showEyeLine(const Json& value);

    SettingsStore& m_store;
    ToggleSwitch* m_horizontal;
    ToggleSwitch* m_vertical;
    ToggleSwitch* m_eyeLine;
    ValueSlider* m_eyeLineSlider;
};

} // namespace kavro
