#pragma once
// The login screen (route "/login"): a 300 px column centred in the window holding one of the two
// panels, the QR panel first. The panel left is discarded with its state and timers. As soon as a
// session is stored (by either panel, or by another window) the screen replaces its route with "/".
#include "account/LoginController.h"
#include "account/QrLoginController.h"
#include "account/widgets/QrLoginPanel.h"
#include "account/widgets/SmsLoginPanel.h"

#include <QPointer>
#include <QWidget>

namespace kavro {

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 300;

    explicit LoginScreen(const LoginContext& context, QWidget* parent = nullptr);
    ~LoginScreen() override;

    void showQrPanel();
    void showSmsPanel();

    // The system's network state changed (hooked to the context's network source).
    void networkChanged();

    LoginController& controller() { return m_controller; }
    QrLoginPanel* qrPanel() const { return m_qrPanel; }
    SmsLoginPanel* smsPanel() const { return m_smsPanel; }
    QWidget* column() const { return m_column; }

private:
    void discardPanel();

    LoginController m_controller;
    QrCodeMemory m_qrMemory;
    QWidget* m_column;
    QPointer<QrLoginPanel> m_qrPanel;
    QPointer<SmsLoginPanel> m_smsPanel;
};

} // namespace kavro
