/*
 * Shows the QR login: a heading, a fixed grey code box and a switch button. The constructor
 * connects to the controller's fetching and code-text signals before open(), then reads both
 * states once. updateCode turns each code text into a pixmap. showEvent binds a visibility watcher
 * to the top-level window and passes its shown state to the controller. Destruction deletes the
 * watcher and then calls leave().
 */
#include "account/widgets/QrLoginPanel.h"

#include "account/LoginController.h"
#include "account/widgets/BusyIndicator.h"
#include "account/widgets/LoginStyle.h"
#include "account/widgets/QrCodeImage.h"
#include "host/widgets/WidgetWindowVisibility.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

QrLoginPanel::QrLoginPanel(LoginController& login, QrCodeMemory& memory, QWidget* parent)
    : QWidget(parent)
    , m_controller(login, memory)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(loginstyle::heading(QStringLiteral("微信扫码登录"), this));
    layout->addSpacing(24);

    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("qrCodeBox"));
    box->setFixedSize(kCodeBoxSize, kCodeBoxSize);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#qrCodeBox { background: #f5f5f5; }"));
    auto* boxLayout = new QGridLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_codeLabel = new QLabel(box);
    m_codeLabel->setAlignment(Qt::AlignCenter);
    m_spinner = new BusyIndicator(40, box);
    // The label and the spinner share grid cell (0,0) and overlap in the box's centre; the spinner
    // is visible only while the controller fetches.
    boxLayout->addWidget(m_codeLabel, 0, 0, Qt::AlignCenter);
    boxLayout->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    layout->addWidget(box, 0, Qt::AlignHCenter);

    layout->addSpacing(24);
    m_switch = loginstyle::textButton(QStringLiteral("手机号登录/注册"), this);
    layout->addWidget(m_switch, 0, Qt::AlignHCenter);
    connect(m_switch, &QPushButton::clicked, this, &QrLoginPanel::switchRequested);

    m_spinner->setVisible(false);
    connect(&m_controller, &QrLoginController::fetchingChanged, m_spinner, &QWidget::setVisible);
    connect(&m_controller, &QrLoginController::codeTextChanged, this, &QrLoginPanel::updateCode);
    m_controller.open();
    // Signals report only changes, so the current state after open() is applied directly.
    m_spinner->setVisible(m_controller.isFetching());
    updateCode(m_controller.codeText());
}

QrLoginPanel::~QrLoginPanel()
{
    // The watcher's parent is the top-level window, not this panel, so it would outlive the panel
    // without this delete.
    delete m_visibility;
    leave();
}

void QrLoginPanel::leave()
{
    m_controller.leave();
}

void QrLoginPanel::networkChanged()
{
    m_controller.networkChanged();
}

bool QrLoginPanel::isSpinnerShown() const
{
    return !m_spinner->isHidden();
}

void QrLoginPanel::updateCode(const QString& text)
{
    // An empty text skips rendering. renderQrCode also returns a null image for text it cannot
    // encode, so either case clears the label.
    m_image = text.isEmpty() ? QImage() : renderQrCode(text, kCodeBoxSize);
    m_codeLabel->setPixmap(m_image.isNull() ? QPixmap() : QPixmap::fromImage(m_image));
}

void QrLoginPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The top-level window is known only once the panel sits in it; follow its minimised/hidden state.
    QWidget* top = window();
    // Rebuilds the watcher when there is none yet, or when the panel now sits in another window.
    // The QPointer becomes null if the window deleted the watcher.
    if (!m_visibility || m_visibility->parent() != top) {
        delete m_visibility;
        m_visibility = new WidgetWindowVisibility(top, top);
        connect(m_visibility, &WindowVisibility::shownChanged, this,
            [this](bool shown) { m_controller.setWindowShown(shown); });
    }
    // shownChanged fires only on a change, so the state at the moment of showing is applied here.
    m_controller.setWindowShown(m_visibility->isShown());
}

} // namespace kavro
