#pragma once
// The eye-line guide: a thin translucent band across the prompter at a fixed height (a fraction of the
// view's height), so a reader looking into a lens keeps the line being read at the same place. Drawn
// above the text and below the control bar; it takes no mouse input. Hidden when no fraction is set.
#include <QWidget>
#include <optional>

namespace kavro {

class EyeLineGuide : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 6;

    explicit EyeLineGuide(QWidget* parent);

    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return m_fraction; }
    // Re-places the band after the parent was resized.
    void place();
    // The band's colour (translucent primary green) and its edges' colour.
    static QColor fillColor();
    static QColor edgeColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> m_fraction;
};

} // namespace kavro
