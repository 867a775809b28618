#pragma once
// The personal center (the settings dialog's `profile` page): who is signed in (avatar, nickname,
// uuid), "退出登录" with its confirmation, and the phone row. Follows "user". Signing out writes null
// to "token", then to "user", and restarts the window's view at "/"; the server is not called.
#include "account/widgets/SignOutConfirmation.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QNetworkAccessManager;
class QPushButton;

namespace kavro {

class AvatarImage;
class SettingsStore;

class PersonalCenterPage : public QWidget {
    Q_OBJECT
public:
    // Restarts the window's view at the given route (WindowView::restart).
    using RestartView = std::function<void(const QString& route)>;

    PersonalCenterPage(SettingsStore& store, RestartView restartView, QWidget* parent = nullptr);
    ~PersonalCenterPage() override;

    AvatarImage* avatar() const { return m_avatar; }
    QLabel* nicknameLabel() const { return m_nickname; }
    QLabel* uuidLabel() const { return m_uuid; }
    QLabel* mobileLabel() const { return m_mobile; }
    QPushButton* signOutButton() const { return m_signOut; }
    // The open confirmation, if any.
    SignOutConfirmation* confirmation() const { return m_confirmation; }

    void askSignOut();
    void signOut();

private:
    void showUser();

    SettingsStore& m_store;
    RestartView m_restartView;
    QNetworkAccessManager* m_network;
    AvatarImage* m_avatar;
    QLabel* m_nickname;
    QLabel* m_uuid;
    QLabel* m_mobile;
    QPushButton* m_signOut;
    QPointer<SignOutConfirmation> m_confirmation;
};

} // namespace kavro
