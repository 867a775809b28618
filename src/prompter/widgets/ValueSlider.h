#pragma once
// A slider over hundredths with a tick mark at every step and a value bubble above the thumb while the
// slider is hovered, focused or dragged. The bubble lives in `bubbleHost` so the bar does not clip it.
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <functional>

namespace kavro {

class ValueSlider : public QSlider {
    Q_OBJECT
public:
    ValueSlider(int minimum, int maximum, QWidget* bubbleHost, QWidget* parent = nullptr);
    ~ValueSlider() override;

    // The value as the bubble writes it: hundredths as a decimal number ("0.46", "1").
    static QString valueText(int hundredths);
    // Another way to write the value in the bubble (a slider of whole numbers).
    void setValueText(std::function<QString(int)> format) { m_format = std::move(format); }
    bool bubbleVisible() const;
    QString bubbleText() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateBubble();

    QPointer<QLabel> m_bubble;
    bool m_hovered = false;
    std::function<QString(int)> m_format;
};

} // namespace kavro
