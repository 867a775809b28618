/*
 * Builds the capture-warning notice and keeps it in place. The constructor lays out a wrapped
 * white label and a close button, installs itself as an event filter on the window it is a child
 * of, then places, shows and raises itself. From then on, each window resize places it again, and
 * each new child of the window triggers a deferred raise. place() emits placed() every time, so
 * that listeners can read reservedTop() again. A close click emits dismissed() and then closes the
 * notice, which deletes it.
 */
#include "prompter/widgets/CaptureNotice.h"

#include "prompter/widgets/PrompterStyle.h"

#include <QChildEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

namespace kavro {

CaptureNotice::CaptureNotice(CaptureExclusion outcome, QWidget* window)
    : QFrame(window)
    , m_label(new QLabel(text(outcome), this))
    , m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("captureNotice"));
    // Because of WA_DeleteOnClose, the button's close() also destroys the notice, and its event
    // filter on the window goes with it.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont font = m_label->font();
    font.setPixelSize(13);
    m_label->setFont(font);
    m_label->setWordWrap(true);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);

    m_close->setObjectName(QStringLiteral("captureNoticeClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(prompter::glyphIcon(prompter::Glyph::Close, 20));
    m_close->setIconSize(QSize(20, 20));
    m_close->setToolTip(QStringLiteral("关闭提示"));
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, [this] {
        // Emitted before close(), so receivers still see the notice alive.
        emit dismissed();
        close();
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    window->installEventFilter(this);
    place();
    show();
    raise();
}

QString CaptureNotice::text(CaptureExclusion outcome)
{
    switch (outcome) {
    case CaptureExclusion::Hidden:
        return {};
    case CaptureExclusion::NotHidden:
        return QStringLiteral("录屏隐藏未生效：提词窗口会出现在录屏和直播画面中");
    case CaptureExclusion::Unavailable:
        return QStringLiteral("此系统不支持录屏隐藏：提词窗口会出现在录屏和直播画面中");
    }
    return {};
}

void CaptureNotice::place()
{
    const QWidget* window = parentWidget();
    // The width leaves 48 px on each side but is capped at 460: a 1000 px window gives 460, and a
    // 400 px window gives 304.
    const int width = std::min(window->width() - 2 * 48, 460);
    // The layout's height for that width takes the wrapped label into account; where the layout
    // reports none (0 or less), the size hint's height is used instead.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, kTopMargin, width, height);
    emit placed();
}

int CaptureNotice::reservedTop() const
{
    constexpr int kGap = 4;
    // geometry().bottom() is the last pixel row, so + 1 is the first free row: with kTopMargin 12
    // and a height of 40, bottom() is 51 and the result is 56.
    return isHidden() ? 0 : geometry().bottom() + 1 + kGap;
}

bool CaptureNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        // A resize can change the width, and with it the wrapped height, so the whole geometry is
        // worked out again.
        if (event->type() == QEvent::Resize) {
            place();
        } else if (event->type() == QEvent::ChildAdded) {
            // A restarted view is added as a new child: the notice stays above it.
            QTimer::singleShot(0, this, [this] { raise(); });
        }
    }
    // The filter never consumes the event: the window still receives every resize and child event.
    return QFrame::eventFilter(watched, event);
}

void CaptureNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Insetting by half a pixel makes the 1 px border fall on whole pixels inside the widget
    // instead of being clipped at its edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // Alpha 204 of 255 is 80% opaque black, the same fill as the control bar.
    painter.fillPath(shape, QColor(0, 0, 0, 204));
    painter.setPen(QPen(prompter::kError, 1));
    painter.drawPath(shape);
}

} // namespace kavro
