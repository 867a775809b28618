/*
 * Dims its host widget and keeps mouse, focus and, on request, key input from reaching what lies
 * beneath. The constructor filters both the host, whose resizes it follows and reports, and the
 * whole application, for focus and key events aimed at widgets under it. The card comes from
 * setCard or makeCard and is held through a QPointer. present() shows the overlay and hands the
 * focus to the card's first tabbable widget, or to the overlay itself when the card has none.
 */
#include "host/widgets/ModalOverlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kavro {

ModalOverlay::ModalOverlay(QWidget* host)
    : QWidget(host)
{
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);
    // Application-wide, so a focus or key event for any widget passes through eventFilter; the
    // isVisible tests there keep a hidden overlay from acting.
    qApp->installEventFilter(this);
}

ModalOverlay::~ModalOverlay() = default;

void ModalOverlay::setCard(QWidget* card)
{
    m_card = card;
    // As a child the card is painted above the backdrop and owned by the overlay; a card that is
    // already its child is left alone.
    if (card->parentWidget() != this) {
        card->setParent(this);
    }
}

QVBoxLayout* ModalOverlay::makeCard(const QString& objectName, const QString& background,
    const QString& title, int rightMargin, const QString& extraRules)
{
    auto* card = new QWidget(this);
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#%1 { background: %2; border-radius: 4px; }").arg(objectName, background)
        + extraRules);
    setCard(card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 20, rightMargin, 8);
    auto* heading = new QLabel(title, card);
    QFont font = heading->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    heading->setFont(font);
    layout->addWidget(heading);
    return layout;
}

void ModalOverlay::setBackdropLevel(qreal level)
{
    // Keeps the alpha in paintEvent between 0 and 128: a level of 0.5 gives alpha 64.
    m_level = std::clamp(level, 0.0, 1.0);
    update();
}

void ModalOverlay::present()
{
    // Refit to the host, then raise above its siblings so the backdrop covers them; the focus
    // moves only when it is not already inside the card.
    setGeometry(parentWidget()->rect());
    show();
    raise();
    if (!m_card || !m_card->isAncestorOf(QApplication::focusWidget())) {
        focusCard(Qt::PopupFocusReason);
    }
}

void ModalOverlay::focusCard(Qt::FocusReason reason)
{
    QWidget* target = firstFocusableInCard();
    (target ? target : static_cast<QWidget*>(this))->setFocus(reason);
}

QWidget* ModalOverlay::firstFocusableInCard() const
{
    if (!m_card) {
        return nullptr;
    }
    // Walks the focus chain from the card until it wraps back to it, so the first visible,
    // enabled, tabbable descendant in tab order wins.
    for (QWidget* w = m_card->nextInFocusChain(); w && w != m_card; w = w->nextInFocusChain()) {
        if (m_card->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible()
            && w->isEnabled()) {
            return w;
        }
    }
    return nullptr;
}

bool ModalOverlay::isUnderOverlay(QWidget* widget) const
{
    QWidget* host = parentWidget();
    // Widgets inside the overlay (the card included) and widgets outside the host are not under
    // it.
    return widget && widget != this && !isAncestorOf(widget) && host && host->isAncestorOf(widget);
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        emit hostResized(size());
    } else if (event->type() == QEvent::FocusIn && isVisible() && watched->isWidgetType()) {
        // The focus went (by Tab or a shortcut) to a widget under the overlay: bring it back.
        auto* widget = static_cast<QWidget*>(watched);
        if (isUnderOverlay(widget)) {
            // Queued, so the check runs after the focus change is done; the focus may have moved
            // on by then, hence the second test.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (isVisible() && isUnderOverlay(QApplication::focusWidget())) {
                        focusCard(Qt::TabFocusReason);
                    }
                },
                Qt::QueuedConnection);
        }
    } else if (m_holdKeys && isVisible() && watched->isWidgetType()
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
            || event->type() == QEvent::ShortcutOverride)
        && isUnderOverlay(static_cast<QWidget*>(watched))) {
        // A press pulls the focus back into the card and goes to keyPressEvent; releases are
        // swallowed by the true return.
        if (event->type() == QEvent::KeyPress) {
            focusCard(Qt::OtherFocusReason);
            keyPressEvent(static_cast<QKeyEvent*>(event));
        } else if (event->type() == QEvent::ShortcutOverride) {
            // Accepted, so that no shortcut of the window fires; the press then lands here too.
            event->accept();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // The press position and the card's geometry are both in overlay coordinates, since the card
    // is a direct child.
    if (!m_card || !m_card->geometry().contains(event->position().toPoint())) {
        emit backdropClicked();
    }
}

void ModalOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ModalOverlay::keyPressEvent(QKeyEvent* event)
{
    // Nothing under the overlay acts on keys meant for it.
    event->accept();
}

void ModalOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A level of 1 gives alpha 128, about half-opaque black.
    p.fillRect(rect(), QColor(0, 0, 0, int(128 * m_level)));
}

} // namespace kavro
