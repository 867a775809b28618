#pragma once
// "微信扫码登录": the code box (250 x 250, #f5f5f5) with a spinner while the code is fetched and the
// drawn QR code once it is there, and the switch to the SMS panel. Polling runs while the panel
// exists; leave() (or destroying the panel) stops it.
#include "account/QrLoginController.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kavro {

class BusyIndicator;
class WidgetWindowVisibility;
class LoginController;

class QrLoginPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCodeBoxSize = 250;

    QrLoginPanel(LoginController& login, QrCodeMemory& memory, QWidget* parent = nullptr);
    ~QrLoginPanel() override;

    void leave();
    void networkChanged();

    QrLoginController& controller() { return m_controller; }
    // The drawn code (null while none is shown).
    QImage codeImage() const { return m_image; }
    bool isSpinnerShown() const;
    QPushButton* switchButton() const { return m_switch; }

signals:
    void switchRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateCode(const QString& text);

    QrLoginController m_controller;
    QLabel* m_codeLabel;
    BusyIndicator* m_spinner;
    QPushButton* m_switch;
    QImage m_image;
    QPointer<WidgetWindowVisibility> m_visibility; // follows the window the panel sits in
};

} // namespace kavro
