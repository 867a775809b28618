#pragma once
// The main window's 48 px sidebar: an empty stretch, then the avatar, help and settings buttons at
// the bottom. The avatar shows the "user" entry's avatar_url as a 28 px circle (a generic figure when
// there is none or it cannot be loaded); its tooltip is the nickname.
#include "host/Json.h"
#include "host/Palette.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QNetworkAccessManager;
class QToolButton;

namespace kavro {

class AvatarLoader;

class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(QWidget* parent = nullptr);
    ~Sidebar() override;

    // The "user" entry's value (UserInfo), or null.
    void setUserInfo(const Json& user);
    void setColorScheme(ColorScheme scheme);

    QToolButton* avatarButton() const { return m_avatar; }
    QToolButton* helpButton() const { return m_help; }
    QToolButton* settingsButton() const { return m_settings; }
    bool showsGenericFigure() const { return m_picture.isNull(); }

signals:
    void avatarClicked();
    void helpClicked();
    void settingsClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateIcons();
    void loadAvatar(const QString& url);

    ColorScheme m_scheme = ColorScheme::Light;
    QToolButton* m_avatar;
    QToolButton* m_help;
    QToolButton* m_settings;
    QNetworkAccessManager* m_network = nullptr;
    AvatarLoader* m_avatarLoader = nullptr;
    QString m_avatarUrl;
    QPixmap m_picture;
};

} // namespace kavro
