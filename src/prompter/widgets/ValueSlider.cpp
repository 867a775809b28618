/*
 * Implements the slider whose value bubble is a label owned by a separate host widget. Every
 * handler that can change hover, focus, drag state, geometry or the thumb's place calls
 * updateBubble. updateBubble decides whether the bubble is shown and, if so, sets its text and
 * places it above the handle.
 */
#include "prompter/widgets/ValueSlider.h"

#include "prompter/widgets/PrompterStyle.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace kavro {

ValueSlider::ValueSlider(int minimum, int maximum, QWidget* bubbleHost, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_bubble(new QLabel(bubbleHost))
{
    setRange(minimum, maximum);
    setSingleStep(1);
    setPageStep(10);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(28);
    setCursor(Qt::PointingHandCursor);

    m_bubble->setAlignment(Qt::AlignCenter);
    m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bubble->setStyleSheet(QStringLiteral("QLabel { background: #757575; color: #fff; border-radius: 4px;"
                                           " padding: 2px 6px; font-size: 12px; }"));
    m_bubble->hide();
    connect(this, &QSlider::valueChanged, this, &ValueSlider::updateBubble);
    connect(this, &QSlider::sliderPressed, this, &ValueSlider::updateBubble);
    connect(this, &QSlider::sliderReleased, this, &ValueSlider::updateBubble);
}

ValueSlider::~ValueSlider()
{
    // The bubble is deleted here because the host is its parent. If the host went first, the
    // QPointer is already null and the delete does nothing.
    delete m_bubble;
}

QString ValueSlider::valueText(int hundredths)
{
    // Divides by 100 and lets QString::number drop trailing zeros: 46 gives "0.46", 100 gives "1"
    // and 150 gives "1.5".
    return QString::number(hundredths / 100.0);
}

bool ValueSlider::bubbleVisible() const
{
    return m_bubble && !m_bubble->isHidden();
}

QString ValueSlider::bubbleText() const
{
    return m_bubble ? m_bubble->text() : QString();
}

void ValueSlider::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    QSlider::enterEvent(event);
    updateBubble();
}

void ValueSlider::leaveEvent(QEvent* event)
{
    m_hovered = false;
    QSlider::leaveEvent(event);
    updateBubble();
}

void ValueSlider::focusInEvent(QFocusEvent* event)
{
    QSlider::focusInEvent(event);
    updateBubble();
}

void ValueSlider::focusOutEvent(QFocusEvent* event)
{
    QSlider::focusOutEvent(event);
    updateBubble();
}

void ValueSlider::resizeEvent(QResizeEvent* event)
{
    QSlider::resizeEvent(event);
    updateBubble();
}

void ValueSlider::moveEvent(QMoveEvent* event)
{
    QSlider::moveEvent(event);
    updateBubble();
}

void ValueSlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    // Keep the bubble over the thumb while the bar slides.
    if (bubbleVisible()) {
        updateBubble();
    }
}

void ValueSlider::updateBubble()
{
    if (!m_bubble) {
        return;
    }
    // The bubble is shown only while the slider is visible and hovered, focused or pressed. The
    // focus handlers call this after the base class, so hasFocus() already holds the new state.
    const bool show = isVisible() && (m_hovered || hasFocus() || isSliderDown());
    if (!show) {
        m_bubble->hide();
        return;
    }
    m_bubble->setText(m_format ? m_format(value()) : valueText(value()));
    m_bubble->adjustSize();
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    QWidget* host = m_bubble->parentWidget();
    // The handle's top centre is mapped through the window into the host's coordinates, since the
    // host need not be an ancestor of the slider. If that point is (120, 80) and the bubble is
    // 30×20, the bubble goes to (105, 56): centred and 4 px above the handle.
    const QPoint top = mapTo(host->window(), QPoint(handle.center().x(), handle.top()));
    const QPoint inHost = host->mapFrom(host->window(), top);
    const QPoint at(inHost.x() - m_bubble->width() / 2, inHost.y() - m_bubble->height() - 4);
    // Moving only on change, and raising only when first shown, keeps the repeated calls made from
    // paint events cheap.
    if (m_bubble->pos() != at) {
        m_bubble->move(at);
    }
    if (m_bubble->isHidden()) {
        m_bubble->show();
        m_bubble->raise();
    }
}

} // namespace kavro
