#include "notes/widgets/NoteListItem.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {
constexpr int kMarginV = 4;
constexpr int kMarginH = 16;
constexpr int kInset = 8;
constexpr int kFontPx = 14;
constexpr double kLineHeight = 1.6;
constexpr int kRadius = 4;

int lineHeight()
{
    return qRound(kFontPx * kLineHeight);
}
} // namespace

NoteListItem::NoteListItem(QWidget* parent)
    : QWidget(parent)
{
    QFont f = font();
    f.setPixelSize(kFontPx);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(lineHeight() + 2 * kMarginV);
}

void NoteListItem::setTitle(const QString& title)
{
    if (title != m_title) {
        m_title = title;
        update();
    }
}

void NoteListItem::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

void NoteListItem::setUnreadable(bool unreadable)
{
    if (unreadable != m_unreadable) {
        m_unreadable = unreadable;
        setToolTip(unreadable ? QStringLiteral("这条笔记的内容无法读取，不能打开") : QString());
        update();
    }
}

void NoteListItem::setColorScheme(ColorScheme scheme)
{
    if (scheme != m_scheme) {
        m_scheme = scheme;
        update();
    }
}

void NoteListItem::setKeyboardMark(bool marked)
{
    if (marked != m_keyboardMark) {
        m_keyboardMark = marked;
        update();
    }
}

void NoteListItem::setHovered(bool hovered)
{
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void NoteListItem::syncHover()
{
    if (!isVisible()) {
        setHovered(false);
        return;
    }
    const QWidget* under = QApplication::widgetAt(QCursor::pos());
    setHovered(under && (under == this || isAncestorOf(under)));
}

QSize NoteListItem::sizeHint() const
{
    return { 200, lineHeight() + 2 * kMarginV };
}

QSize NoteListItem::minimumSizeHint() const
{
    return { 2 * (kMarginH + kInset), lineHeight() + 2 * kMarginV };
}

QRect NoteListItem::boxRect() const
{
    return rect().adjusted(kMarginH, kMarginV, -kMarginH, -kMarginV);
}

void NoteListItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = boxRect();
    if (m_selected || m_hovered || m_keyboardMark) {
        QPainterPath path;
        path.addRoundedRect(QRectF(box), kRadius, kRadius);
        painter.fillPath(path, m_scheme == ColorScheme::Dark ? colors::grey800 : colors::grey300);
    }
    if (m_keyboardMark) {
        painter.setPen(QPen(colors::primary, 1));
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
    const QRect textRect = box.adjusted(kInset, 0, -kInset, 0);
    QColor text = m_scheme == ColorScheme::Dark ? QColor(Qt::white) : QColor(0x21, 0x21, 0x21);
    if (m_unreadable) {
        text = QColor(0x80, 0x80, 0x80);
    }
    painter.setPen(text);
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(m_title, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

void NoteListItem::enterEvent(QEnterEvent*)
{
    setHovered(true);
}

void NoteListItem::leaveEvent(QEvent*)
{
    setHovered(false);
}

void NoteListItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void NoteListItem::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuRequested(event->globalPos());
    event->accept();
}

} // namespace kavro
