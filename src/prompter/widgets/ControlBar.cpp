/*
 * Builds the bottom control bar and runs its slide. The constructor creates the reset and play
 * buttons, the opacity slider (0–100) and the speed slider (1–100), both holding hundredths of the
 * setting, and the times label, then turns clicks and slider moves into signals. setAlpha() and
 * setSpeed() convert settings to hundredths with signals blocked, while slider moves are divided
 * by 100 on the way out. Whether play or pause is sent depends on m_playing, which only
 * setPlaying() changes. place() keeps the bar's size and resting position in step with the parent,
 * and setShown() animates between shownY() and hiddenY() on the injected clock.
 */
#include "prompter/widgets/ControlBar.h"

#include "prompter/widgets/PrompterStyle.h"
#include "prompter/widgets/ValueSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace kavro {
namespace {

constexpr int kIconPx = 32;

// Every bar button gets a 32 px icon, never takes focus and shows a pointing-hand cursor.
QToolButton* iconButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kIconPx, kIconPx));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    // Drawn here rather than by the platform's style: Windows' raised hover panel is a light box that
    // covers the white icon on the dark bar.
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 6px; background: transparent;"
                       " padding: 2px; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 28); }"
                       "QToolButton:pressed { background: rgba(255, 255, 255, 56); }"));
    return button;
}

int hundredths(double value)
{
    // Rounds to the nearest value instead of truncating: 0.29 * 100 is 28.999999999999996 as a
    // double and would otherwise become 28.
    return static_cast<int>(std::lround(value * 100.0));
}

} // namespace

ControlBar::ControlBar(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_slide(clock)
    , m_reset(iconButton(this))
    , m_play(iconButton(this))
    , m_alpha(new ValueSlider(0, 100, parent, this))
    , m_speed(new ValueSlider(1, 100, parent, this))
    , m_times(new QLabel(this))
{
    m_reset->setIcon(prompter::glyphIcon(prompter::Glyph::Replay, kIconPx));
    m_reset->setToolTip(QStringLiteral("复位"));
    // Sets m_playing and the play icon, so the first click emits playClicked.
    setPlaying(false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
    row->addWidget(m_reset, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(m_play, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(0);
    // Each row is a fixed 12 px white label beside a slider that takes the remaining width.
    const auto addRow = [&](const QString& text, ValueSlider* slider) {
        auto* line = new QHBoxLayout;
        line->setSpacing(16);
        auto* label = new QLabel(text, this);
        QFont font = label->font();
        font.setPixelSize(12);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: #fff;"));
        line->addWidget(label, 0);
        line->addWidget(slider, 1);
        column->addLayout(line);
    };
    addRow(QStringLiteral("背景透明度"), m_alpha);
    addRow(QStringLiteral("播放速度"), m_speed);
    QFont timesFont = m_times->font();
    timesFont.setPixelSize(12);
    m_times->setFont(timesFont);
    m_times->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 190);"));
    // Filling the label before any real update lets the bar's size hint include the time line from
    // the start.
    setTimes(0, 0);
    column->addWidget(m_times);
    row->addLayout(column, 1);

    connect(m_reset, &QToolButton::clicked, this, &ControlBar::resetClicked);
    // One button sends two signals, chosen by m_playing, so the button keeps sending the same one
    // until the view calls setPlaying() with the changed state.
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_playing) {
            emit pauseClicked();
        } else {
            emit playClicked();
        }
    });
    // A slider value of 35 is sent as 0.35; the speed slider's minimum of 1 keeps the sent speed
    // at 0.01 or above.
    connect(m_alpha, &QSlider::valueChanged, this, [this](int value) { emit alphaMoved(value / 100.0); });
    connect(m_speed, &QSlider::valueChanged, this, [this](int value) { emit speedMoved(value / 100.0); });
}

void ControlBar::setPlaying(bool playing)
{
    m_playing = playing;
    m_play->setIcon(prompter::glyphIcon(playing ? prompter::Glyph::Pause : prompter::Glyph::Play, kIconPx));
    m_play->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
}

QString ControlBar::clockText(qint64 ms)
{
    // Negative times count as 0, and the division truncates: 65999 ms is 65 s, shown as "01:05".
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (seconds >= 3600) {
        // Hours are not padded: 3725 s is "1:02:05".
        return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(two(seconds / 60 % 60), two(seconds % 60));
    }
    return QStringLiteral("%1:%2").arg(two(seconds / 60), two(seconds % 60));
}

void ControlBar::setTimes(qint64 playedMs, qint64 remainingMs)
{
    // The time left is rounded up: "00:00" only once nothing is left to read.
    const QString text
        = QStringLiteral("已播 %1 · 剩余 %2").arg(clockText(playedMs), clockText(remainingMs + 999));
    // The + 999 before the truncating division rounds up: 1 ms left shows "00:01" and 0 ms shows
    // "00:00". The label is only set when the text differs, so repeated calls within the same
    // seconds leave it untouched.
    if (text != m_times->text()) {
        m_times->setText(text);
    }
}

void ControlBar::setAlpha(double alpha)
{
    // The blocker keeps valueChanged from firing, so a value loaded from the settings is not
    // echoed back as alphaMoved.
    const QSignalBlocker blocker(m_alpha);
    m_alpha->setValue(hundredths(alpha));
}

void ControlBar::setSpeed(double speed)
{
    const QSignalBlocker blocker(m_speed);
    m_speed->setValue(hundredths(speed));
}

int ControlBar::shownY() const
{
    // Resting positions: flush with the parent's bottom edge when shown, and just below it, fully
    // outside, when hidden.
    return parentWidget()->height() - height();
}

int ControlBar::hiddenY() const
{
    return parentWidget()->height();
}

void ControlBar::place()
{
    // The height is always the size hint's, while the width follows the parent.
    const int barHeight = sizeHint().height();
    resize(parentWidget()->width(), barHeight);
    // While a slide runs, it moves the bar itself; moving here as well would make the bar jump
    // between positions.
    if (!m_slide.isRunning()) {
        move(0, m_shown ? shownY() : hiddenY());
    }
}

void ControlBar::setShown(bool shown)
{
    // Repeated calls with the same state do not restart the slide.
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    // Entering decelerates, leaving accelerates (and is a little quicker), as sliding panels usually do.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (shown) {
        // The bar is shown before sliding in, so the slide up is visible from its first frame;
        // hiding waits for the slide out to finish.
        show();
    }
    // Starting from the current y means that a reversal mid-slide continues from where the bar is
    // instead of jumping.
    const int from = y();
    const int to = shown ? shownY() : hiddenY();
    m_slide.start(
        from, to, shown ? kEnterMs : kExitMs, shown ? QEasingCurve::OutCubic : QEasingCurve::InCubic,
        [this](double value) { move(0, static_cast<int>(std::lround(value))); },
        [this] {
            // m_shown is checked again when this runs, so a bar that was shown again in the
            // meantime stays visible.
            if (!m_shown) {
                hide();
            }
        });
}

void ControlBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The same 80% opaque black as the capture notice.
    painter.fillRect(rect(), QColor(0, 0, 0, 204));
}

} // namespace kavro
