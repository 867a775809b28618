#pragma once
// A circular avatar: the picture at an address (http or https only), or a generic person figure
// while there is none or it cannot be loaded.
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;

namespace kavro {

class AvatarImage : public QWidget {
    Q_OBJECT
public:
    AvatarImage(int diameter, QNetworkAccessManager* network, QWidget* parent = nullptr);
    ~AvatarImage() override;

    void setSource(const QString& address);
    // True while the loaded picture is shown (false: the generic figure).
    bool showsPicture() const { return !m_picture.isNull(); }

signals:
    void loaded(bool picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QUrl m_source;
    QImage m_picture;
};

} // namespace kavro
