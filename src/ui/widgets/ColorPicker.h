#pragma once
// The colour picker of the appearance page: a 200 px white card with a saturation/brightness field for
// the current hue, a hue bar and a transparency bar beside a 24 px swatch of the colour, entry fields
// for the hexadecimal form, red, green, blue (0–255) and transparency (0–100) whose labels change the
// value when dragged sideways, and 15 preset swatches.
//
// Every change made in it emits colorChanged(); a change completes (colorCompleted()) 100 ms after the
// last one, so a drag that keeps moving completes nothing until it rests.
#include <QColor>
#include <QWidget>
#include <array>
#include <cmath>
#include <memory>

class QLineEdit;
class QLabel;

namespace kavro {

class Clock;
class CompletionDelay;

class ColorPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;
    static constexpr int kCompletionMs = 100;
    static const std::array<QColor, 15> kPresets;

    enum Field { Hex, Red, Green, Blue, Alpha };

    ColorPicker(Clock& clock, const QColor& start, QWidget* parent = nullptr);
    ~ColorPicker() override;

    QColor color() const;
    // The current hue in whole degrees (0–359), the one the field is painted in; kept while the
    // colour has none (a grey).
    int hue() const { return int(std::lround(m_hue * 360)) % 360; }
    double saturation() const { return m_sat; }
    double brightness() const { return m_val; }

    // A change as the user makes it: shown, announced, and completed after the delay.
    void chooseColor(const QColor& color);
    // What the field and the bars set under the mouse (each 0..1), made like any change.
    void setSaturationValue(double s, double v);
    void setHueFromBar(double hue);
    void setAlphaFromBar(double alpha);

    QWidget* saturationField() const { return m_field; }
    QWidget* hueBar() const { return m_hueBar; }
    QWidget* alphaBar() const { return m_alphaBar; }
    QWidget* swatch() const { return m_swatch; }
    QLineEdit* entry(Field field) const { return m_entries[field]; }
    QLabel* entryLabel(Field field) const { return m_labels[field]; }
    QWidget* preset(int index) const { return m_presets[index]; }

signals:
    void colorChanged(const QColor& color);
    void colorCompleted(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void entryEdited(Field field, const QString& text);
    void labelDragged(Field field, int steps);
    void changed(QWidget* source);
    void showValues(QWidget* source);
    void takeColor(const QColor& rgb, bool withAlpha);

    std::unique_ptr<CompletionDelay> m_delay;
    double m_hue = 0; // 0..1 (a fraction of the circle), kept while the colour has no hue (grey)
    double m_sat = 0; // 0..1
    double m_val = 0; // 0..1
    QColor m_color; // the colour itself (exact when it came as red/green/blue), with its alpha

    QWidget* m_field;
    QWidget* m_hueBar;
    QWidget* m_alphaBar;
    QWidget* m_swatch;
    std::array<QLineEdit*, 5> m_entries {};
    std::array<QLabel*, 5> m_labels {};
    std::array<QWidget*, 15> m_presets {};
};

} // namespace kavro
