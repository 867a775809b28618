#include "account/widgets/AvatarImage.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {
constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;
}

AvatarImage::AvatarImage(int diameter, QNetworkAccessManager* network, QWidget* parent)
    : QWidget(parent), m_network(network)
{
    setFixedSize(diameter, diameter);
}

AvatarImage::~AvatarImage()
{
    if (m_reply) {
        m_reply->abort();
    }
}

void AvatarImage::setSource(const QString& address)
{
    const QUrl url(address);
    if (url == m_source && (m_reply || !m_picture.isNull())) {
        return;
    }
    m_source = url;
    if (m_reply) {
        QNetworkReply* old = m_reply;
        m_reply = nullptr;
        old->abort();
    }
    m_picture = QImage();
    update();
    const QString scheme = url.scheme().toLower();
    if (!m_network || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        emit loaded(false);
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxPictureBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply]() {
        reply->deleteLater();
        if (reply != m_reply) {
            return;   // replaced by a newer source
        }
        m_reply = nullptr;
        QImage picture;
        if (reply->error() == QNetworkReply::NoError) {
            picture.loadFromData(reply->readAll());
        }
        m_picture = picture;
        update();
        emit loaded(!picture.isNull());
    });
}

void AvatarImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect());
    QPainterPath circle;
    circle.addEllipse(box);
    painter.setClipPath(circle);
    if (!m_picture.isNull()) {
        // Cover the circle, cropping the longer side.
        const QSizeF scaled = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        painter.drawImage(target, m_picture);
        return;
    }
    // The generic figure: a head and shoulders in white on grey.
    painter.fillPath(circle, QColor(0xbd, 0xbd, 0xbd));
    const qreal d = box.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(d * 0.32, d * 0.18, d * 0.36, d * 0.36));
    painter.drawEllipse(QRectF(d * 0.14, d * 0.60, d * 0.72, d * 0.60));
}

} // namespace kavro
