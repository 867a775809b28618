#pragma once
// A circular avatar: the picture at an address (loaded by AvatarLoader: web addresses only, 5 MB at
// most), or a generic person figure while there is none or it cannot be loaded.
#include <QImage>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;

namespace kavro {

class AvatarLoader;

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
    AvatarLoader* m_loader;
    QUrl m_source;
    QImage m_picture;
};

} // namespace kavro
