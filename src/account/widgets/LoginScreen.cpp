#include "account/widgets/LoginScreen.h"

#include "account/widgets/QrLoginPanel.h"
#include "account/widgets/SmsLoginPanel.h"
#include "host/NetworkStatus.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace kavro {

LoginScreen::LoginScreen(const LoginContext& context, QWidget* parent)
    : QWidget(parent)
    , m_controller(context)
{
    setObjectName(QStringLiteral("loginScreen"));
    // The screen brings its own background in its palette's colours: a transparent window (the
    // prompter's) would otherwise show the heading's dark text over whatever lies behind it.
    setAutoFillBackground(true);
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(this);
    m_column->setFixedWidth(kColumnWidth);
    auto* columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    outer->addWidget(m_column, 0, 0, Qt::AlignCenter);

    if (context.network) {
        connect(context.network, &NetworkStatus::onlineChanged, this, [this] { networkChanged(); });
    }
    showQrPanel();
}

LoginScreen::~LoginScreen()
{
    // The panels (also those waiting for deleteLater) use the controller and the code memory, which
    // are members: they must go first.
    if (m_qrPanel) {
        m_qrPanel->leave();
    }
    delete m_column;
}

void LoginScreen::discardPanel()
{
    // Stop the panel's work at once; the widget itself goes when control returns to the event loop,
    // because the request to switch may come from one of its own buttons.
    if (m_qrPanel) {
        m_qrPanel->leave();
        m_qrPanel->hide();
        m_column->layout()->removeWidget(m_qrPanel);
        m_qrPanel->deleteLater();
        m_qrPanel = nullptr;
    }
    if (m_smsPanel) {
        m_smsPanel->hide();
        m_column->layout()->removeWidget(m_smsPanel);
        m_smsPanel->deleteLater();
        m_smsPanel = nullptr;
    }
}

void LoginScreen::showQrPanel()
{
    if (m_qrPanel) {
        return;
    }
    discardPanel();
    m_qrPanel = new QrLoginPanel(m_controller, m_qrMemory, m_column);
    connect(m_qrPanel, &QrLoginPanel::switchRequested, this, &LoginScreen::showSmsPanel);
    m_column->layout()->addWidget(m_qrPanel);
    m_qrPanel->show();
}

void LoginScreen::showSmsPanel()
{
    if (m_smsPanel) {
        return;
    }
    discardPanel();
    m_smsPanel = new SmsLoginPanel(m_controller, m_column);
    connect(m_smsPanel, &SmsLoginPanel::switchRequested, this, &LoginScreen::showQrPanel);
    m_column->layout()->addWidget(m_smsPanel);
    m_smsPanel->show();
    m_smsPanel->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::networkChanged()
{
    if (m_qrPanel) {
        m_qrPanel->networkChanged();
    }
}

} // namespace kavro
