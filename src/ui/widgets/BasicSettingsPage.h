#pragma once
// The settings dialog's "设置" page: the colour scheme list ("paletteMode"), the prompter preview
// button, the font-size slider ("fontSize", 12–100, written on every movement) and the font and
// background colour buttons ("fontColor", "backgroundColor") with their popover colour pickers.
//
// The preview mark belongs to the page: unset whenever the page is built, set when the prompter window
// this page opened reports "created", unset when it reports a close request or when the page closes it.
// A colour is written when a choice in the picker completes and differs from what the picker started
// with, as "#rrggbb" in lower case ("transparent" for black at full transparency). The popover opens
// below its button, or above it where the screen has no room below, and always stays on the screen.
#include "host/Json.h"
#include "host/SettingKey.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <memory>

class QComboBox;

class QPushButton;

namespace kavro {

class Clock;
class ColorPicker;
class PrompterWindow;
class PrompterWindowHandle;
class SettingsStore;
class ValueSlider;

class BasicSettingsPage : public QWidget {
    Q_OBJECT
public:
    // `prompter` may be null (no preview then). Its window opens on the screen of this page's window.
    BasicSettingsPage(
        SettingsStore& store, Clock& clock, PrompterWindow* prompter, QWidget* parent = nullptr);
    ~BasicSettingsPage() override;

    QComboBox* schemeList() const { return m_scheme; }
    QPushButton* previewButton() const { return m_preview; }
    bool previewMark() const { return m_mark; }
    ValueSlider* fontSizeSlider() const { return m_slider; }
    QPushButton* fontColorButton() const { return m_fontColor; }
    QPushButton* backgroundColorButton() const { return m_background; }
    // The open colour popover and its picker (null while none is open).
    QFrame* popover() const { return m_popover; }
    ColorPicker* picker() const;

    void openColorPopover(QPushButton* button);

private:
    void setMark(bool on);
    void togglePreview();
    void showColor(QPushButton* button, const Json& value);
    void showFontSize(const Json& value);

    SettingsStore& m_store;
    Clock& m_clock;
    PrompterWindow* m_prompter;
    std::shared_ptr<PrompterWindowHandle> m_handle;
    bool m_mark = false;

    QComboBox* m_scheme;
    QPushButton* m_preview;
    ValueSlider* m_slider;
    QPushButton* m_fontColor;
    QPushButton* m_background;
    QPointer<QFrame> m_popover;
};

} // namespace kavro
