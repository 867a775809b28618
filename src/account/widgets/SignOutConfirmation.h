#pragma once
// The sign-out confirmation: a modal card over a dimmed window ("退出登录", "确认要退出当前帐号吗？",
// "再想想" and "确认", the latter in the error colour and holding the focus). "再想想", a click
// outside the card and Escape close it without effect; "确认" closes it and emits confirmed(). Space,
// Return and Enter press whichever of the two buttons has the focus.
#include <QPalette>
#include <QWidget>

class QPushButton;

namespace kavro {

class SignOutConfirmation : public QWidget {
    Q_OBJECT
public:
    // Covers `host` (normally the top-level window) until closed; deletes itself when closed. The card
    // takes `palette`, the one of the screen that asks.
    SignOutConfirmation(QWidget* host, const QPalette& palette);

    QWidget* card() const { return m_card; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

    void open();
    void dismiss();

signals:
    void confirmed();
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void close(bool confirm);

    QWidget* m_card;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    bool m_closed = false;
};

} // namespace kavro
