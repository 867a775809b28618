/*
 * Builds a row of three checkable mark buttons that never take focus, and fades the widget in and
 * out by driving a QGraphicsOpacityEffect from a timer made by the shared Clock. showAbove and
 * dismiss only set the direction in m_showing and record the starting opacity and time. step then
 * interpolates toward 1 or 0 and restarts the timer until the transition ends. Because each
 * transition starts from the current opacity, reversing mid-fade carries on from where it was
 * instead of jumping.
 */
#include "notes/widgets/FloatingToolbar.h"

#include "host/Clock.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>

namespace kavro {
namespace {
constexpr qint64 kFrameMs = 16;
constexpr int kGap = 6; // between the toolbar and the selection
} // namespace

FloatingToolbar::FloatingToolbar(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_timer(clock.createTimer())
    , m_effect(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("FloatingToolbar"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    const auto make = [&](const QString& text, Mark mark) {
        auto* button = new QPushButton(text, this);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, button, mark] {
            // The checked state follows the model, not the click.
            button->setChecked(!button->isChecked());
            emit markClicked(mark);
        });
        row->addWidget(button);
        return button;
    };
    m_bold = make(QStringLiteral("粗体"), MarkBold);
    m_italic = make(QStringLiteral("斜体"), MarkItalic);
    m_strike = make(QStringLiteral("删除线"), MarkStrike);
    // Starts fully transparent, so the first showAbove fades in from nothing.
    m_effect->setOpacity(0);
    setGraphicsEffect(m_effect);
    m_timer->setCallback([this] { step(); });
    hide();
}

FloatingToolbar::~FloatingToolbar() = default;

QPushButton* FloatingToolbar::button(Mark mark) const
{
    switch (mark) {
    case MarkBold:
        return m_bold;
    case MarkItalic:
        return m_italic;
    case MarkStrike:
        return m_strike;
    default:
        return nullptr;
    }
}

void FloatingToolbar::setActiveMarks(Marks marks)
{
    m_bold->setChecked(marks & MarkBold);
    m_italic->setChecked(marks & MarkItalic);
    m_strike->setChecked(marks & MarkStrike);
}

qreal FloatingToolbar::opacity() const
{
    // A hidden toolbar counts as transparent whatever the effect still holds, so a fresh fade-in
    // starts from 0.
    return isVisible() ? m_effect->opacity() : 0.0;
}

void FloatingToolbar::showAbove(const QRect& target)
{
    adjustSize();
    const QWidget* area = parentWidget();
    // Example: target centre x 300, width 120, height 40 and top 200 give x 240 and y 154; the
    // clamp keeps x inside the parent (0 if the parent is narrower) and y never goes above 0.
    int x = target.center().x() - width() / 2;
    int y = target.top() - height() - kGap;
    if (area) {
        x = std::clamp(x, 0, std::max(0, area->width() - width()));
        y = std::max(0, y);
    }
    move(x, y);
    // Runs on every call, so repeated calls from a follow timer only move the toolbar, and a
    // fade-out under way is turned back into a fade-in.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (!m_showing) {
        m_showing = true;
        m_from = opacity();
        m_start = m_clock.monotonicMs();
        show();
        raise();
        m_timer->start(kFrameMs);
    }
}

void FloatingToolbar::dismiss()
{
    if (!m_showing) {
        return;
    }
    m_showing = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_from = opacity();
    m_start = m_clock.monotonicMs();
    m_timer->start(kFrameMs);
}

void FloatingToolbar::step()
{
    // Example: 40 ms into a fade-in from 0, progress is 0.4 and the opacity is 0.4.
    const qreal progress = std::clamp(qreal(m_clock.monotonicMs() - m_start) / kTransitionMs, 0.0, 1.0);
    const qreal target = m_showing ? 1.0 : 0.0;
    m_effect->setOpacity(m_from + (target - m_from) * progress);
    if (progress >= 1.0) {
        if (!m_showing) {
            hide();
        }
        return;
    }
    // The last frame lands exactly on the end of the transition.
    const qint64 remaining = m_start + kTransitionMs - m_clock.monotonicMs();
    // Example: 90 ms elapsed leaves 10, so the next tick is in 10 ms; the lower bound of 1 stops a
    // late tick from scheduling 0 or less.
    m_timer->start(std::clamp<qint64>(remaining, 1, kFrameMs));
}

} // namespace kavro
