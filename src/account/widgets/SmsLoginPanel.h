#pragma once
// "手机号登录/注册": the phone field, the code field with "发送验证码" or the seconds left at its right
// end, the login button and the switch to the QR panel. The buttons stay enabled while their request
// is under way; their enabled state follows only the typed texts.
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kavro {

class LoginController;
class SmsCountdown;

class SmsLoginPanel : public QWidget {
    Q_OBJECT
public:
    explicit SmsLoginPanel(LoginController& login, QWidget* parent = nullptr);
    ~SmsLoginPanel() override;

    QLineEdit* phoneEdit() const { return m_phone; }
    QLineEdit* codeEdit() const { return m_code; }
    QPushButton* sendButton() const { return m_send; }
    QLabel* countdownLabel() const { return m_countdown; }
    QPushButton* loginButton() const { return m_login; }
    QPushButton* switchButton() const { return m_switch; }
    bool isPhoneMarkedInvalid() const { return m_phoneInvalid; }
    SmsCountdown& countdown() const { return *m_countdownModel; }

    // What the buttons and the Enter keys do.
    void sendCode();
    void logIn();

signals:
    void switchRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void phoneEdited(const QString& text);
    void codeEdited(const QString& text);
    void updateState();
    void updateCountdown(int secondsLeft);

    LoginController& m_controller;
    SmsCountdown* m_countdownModel;
    QLabel* m_phoneLabel;
    QLineEdit* m_phone;
    QLineEdit* m_code;
    QPushButton* m_send;
    QLabel* m_countdown;
    QPushButton* m_login;
    QPushButton* m_switch;
    bool m_phoneInvalid = false;
    bool m_focusedOnce = false;
};

} // namespace kavro
