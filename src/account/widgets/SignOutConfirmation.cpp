#include "account/widgets/SignOutConfirmation.h"

#include "account/widgets/LoginStyle.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

SignOutConfirmation::SignOutConfirmation(QWidget* host, const QPalette& palette)
    : QWidget(host)
{
    setObjectName(QStringLiteral("signOutConfirmation"));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);

    // The card brings its own opaque background in the colours of the screen it was opened from: the
    // window it covers may be transparent (the prompter window) and have no palette of its own.
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("signOutCard"));
    m_card->setPalette(palette);
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setMinimumWidth(280);
    QColor background = palette.color(QPalette::Window);
    background.setAlpha(255);
    QColor foreground = palette.color(QPalette::WindowText);
    foreground.setAlpha(255);
    m_card->setStyleSheet(QStringLiteral("#signOutCard { background: %1; border-radius: 4px; }"
                                         " #signOutCard QLabel { color: %2; }")
                              .arg(background.name(), foreground.name()));

    auto* cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(24, 20, 8, 8);
    cardLayout->setSpacing(0);
    cardLayout->addWidget(loginstyle::heading(QStringLiteral("退出登录"), m_card, 20));
    cardLayout->addSpacing(16);
    auto* text = new QLabel(QStringLiteral("确认要退出当前帐号吗？"), m_card);
    cardLayout->addWidget(text);
    cardLayout->addSpacing(20);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = loginstyle::textButton(QStringLiteral("再想想"), m_card);
    m_confirm = loginstyle::textButton(QStringLiteral("确认"), m_card, loginstyle::errorColorFor(m_card));
    // Return and Enter press the focused button, as Space does: outside a QDialog a push button takes
    // them only when it is auto-default.
    for (QPushButton* button : { m_cancel, m_confirm }) {
        button->setAutoDefault(true);
        buttons->addWidget(button);
    }
    cardLayout->addLayout(buttons);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_card, 0, 0, Qt::AlignCenter);

    connect(m_cancel, &QPushButton::clicked, this, [this]() { close(false); });
    connect(m_confirm, &QPushButton::clicked, this, [this]() { close(true); });
    hide();
}

void SignOutConfirmation::open()
{
    setGeometry(parentWidget()->rect());
    raise();
    show();
    m_confirm->setFocus(Qt::OtherFocusReason);
}

void SignOutConfirmation::dismiss()
{
    close(false);
}

void SignOutConfirmation::close(bool confirm)
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    hide();
    deleteLater();
    if (confirm) {
        emit confirmed();
    }
    emit finished();
}

bool SignOutConfirmation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void SignOutConfirmation::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SignOutConfirmation::mousePressEvent(QMouseEvent* event)
{
    // Presses on the card are taken by the card's children or land here inside its rectangle.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        close(false);
        return;
    }
    QWidget::mousePressEvent(event);
}

void SignOutConfirmation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

} // namespace kavro
