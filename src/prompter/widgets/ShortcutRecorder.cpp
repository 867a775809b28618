/*
 * Builds the shortcut dialog. ShortcutRecorderField takes over the key events and hands each press
 * to its ShortcutRecording. ShortcutRecorder places the field and two buttons on a ModalOverlay
 * card. The button clicks, the field's confirmRequested and a backdrop click all lead to finish().
 * finish() hides the overlay, emits confirmed or cancelled once and schedules the recorder's
 * deletion, so each recorder is opened with open() and used for one answer.
 */
#include "prompter/widgets/ShortcutRecorder.h"

#include "host/widgets/ModalOverlay.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace kavro {

ShortcutRecorderField::ShortcutRecorderField(QWidget* parent)
    : QLineEdit(parent)
{
    // Read-only keeps paste, drops and input methods from editing the shown combination; key presses
    // still arrive here.
    setReadOnly(true);
    setAlignment(Qt::AlignCenter);
    setPlaceholderText(QStringLiteral("请输入新的快捷键"));
    setFrame(false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setObjectName(QStringLiteral("ShortcutRecorderField"));
    setStyleSheet(QStringLiteral("#ShortcutRecorderField { background: transparent; border: none;"
                                 " border-bottom: 1px solid palette(mid); padding: 4px 0; font-size: 16px; }"
                                 "#ShortcutRecorderField:focus { border-bottom: 2px solid #4caf50; }"));
}

bool ShortcutRecorderField::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Every key is ours: no shortcut of the window may act on it.
        event->accept();
        return true;
    case QEvent::KeyPress:
        // Before QWidget::event, which would move the focus on Tab.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    // Releases are swallowed as well, so no key event of either kind reaches QLineEdit's own
    // handling.
    case QEvent::KeyRelease:
        event->accept();
        return true;
    default:
        return QLineEdit::event(event);
    }
}

void ShortcutRecorderField::keyPressEvent(QKeyEvent* event)
{
    // Accepted whatever the outcome, so a press never propagates to parent widgets, even one that
    // records nothing.
    event->accept();
    // The recording decides what each press does. Confirm only emits, and the dialog closes
    // through finish(). Recorded replaces the shown text with the new combination. Unchanged
    // leaves the field as it is.
    switch (m_recording.press(RecorderKeyPress::fromEvent(*event))) {
    case ShortcutRecording::Outcome::Confirm:
        emit confirmRequested();
        break;
    case ShortcutRecording::Outcome::Recorded:
        setText(m_recording.text());
        break;
    case ShortcutRecording::Outcome::Unchanged:
        break;
    }
}

void ShortcutRecorderField::inputMethodEvent(QInputMethodEvent* event)
{
    event->accept();
}

void ShortcutRecorderField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // A line edit whose text is centred hides its placeholder while it has the focus, and this field
    // has the focus all the time it is open: the placeholder is drawn here then, where the line edit
    // draws it when unfocused.
    if (!hasFocus() || !text().isEmpty() || placeholderText().isEmpty()) {
        return;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    // This is the rectangle the line edit uses for its own text, minus its text margins, so the
    // placeholder sits where recorded text would.
    const QRect area
        = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(
        area, Qt::AlignCenter, fontMetrics().elidedText(placeholderText(), Qt::ElideRight, area.width()));
}

ShortcutRecorder::ShortcutRecorder(QWidget* window)
    : QObject(window)
    , m_overlay(new ModalOverlay(window))
{
    m_overlay->hide();
    QVBoxLayout* layout = m_overlay->makeCard(QStringLiteral("ShortcutRecorderCard"),
        QStringLiteral("palette(base)"), QStringLiteral("设置快捷键"), 24);
    QWidget* card = m_overlay->card();
    card->setFixedWidth(400);
    layout->setSpacing(16);
    m_field = new ShortcutRecorderField(card);
    layout->addWidget(m_field);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("取消"), card);
    m_confirm = new QPushButton(QStringLiteral("确定"), card);
    // With tab-only focus, a click on a button leaves the focus in the field that receives the key
    // presses.
    for (QPushButton* button : { m_cancel, m_confirm }) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        button->setStyleSheet(QStringLiteral("QPushButton { color: #4caf50; padding: 6px 8px; border: none; }"
                                             "QPushButton:hover { background: rgba(76,175,80,0.08); }"));
        actions->addWidget(button);
    }
    layout->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { finish(true); });
    connect(m_field, &ShortcutRecorderField::confirmRequested, this, [this] { finish(true); });
    connect(m_overlay, &ModalOverlay::backdropClicked, this, [this] { finish(false); });
    // Keeps the card centred whenever the host resizes: a 1000×700 host and a 400×200 card put it
    // at (300, 250). The card is the context object, so the connection ends with it.
    connect(m_overlay, &ModalOverlay::hostResized, card, [card](const QSize& size) {
        card->adjustSize();
        card->move((size.width() - card->width()) / 2, (size.height() - card->height()) / 2);
    });
}

ShortcutRecorder::~ShortcutRecorder()
{
    // The overlay's parent is the window, not this object, so it is deleted here explicitly.
    delete m_overlay;
}

QWidget* ShortcutRecorder::card() const
{
    return m_overlay->card();
}

void ShortcutRecorder::open()
{
    QWidget* cardWidget = card();
    cardWidget->adjustSize();
    const QSize size = m_overlay->parentWidget()->size();
    cardWidget->move((size.width() - cardWidget->width()) / 2, (size.height() - cardWidget->height()) / 2);
    m_overlay->present();
    // The focus moves only after present(), so the field is shown when it takes the focus.
    m_field->setFocus(Qt::PopupFocusReason);
}

void ShortcutRecorder::finish(bool confirm)
{
    // Several paths can end one dialog, such as Enter followed by a backdrop click; only the first
    // counts, so only one signal is emitted.
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_overlay->hide();
    const QString text = this->text();
    if (confirm) {
        emit confirmed(text);
    } else {
        emit cancelled();
    }
    // Deletion is deferred because finish() usually runs inside a click or key handler of this
    // dialog's own widgets, which must return first.
    deleteLater();
}

} // namespace kavro
