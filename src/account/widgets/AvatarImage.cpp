/*
 * Shows an AvatarLoader result clipped to a circle. setSource clears the current picture and
 * starts a load. The loader's finished signal stores the picture and repaints, and loaded reports
 * whether a real picture came. Until then, paintEvent draws a generic figure.
 */
#include "account/widgets/AvatarImage.h"

#include "account/widgets/AvatarLoader.h"

#include <QPainter>
#include <QPainterPath>

namespace kavro {

AvatarImage::AvatarImage(int diameter, QNetworkAccessManager* network, QWidget* parent)
    : QWidget(parent)
    , m_loader(new AvatarLoader(network, this))
{
    setFixedSize(diameter, diameter);
    connect(m_loader, &AvatarLoader::finished, this, [this](const QImage& picture) {
        m_picture = picture;
        update();
        emit loaded(!picture.isNull());
    });
}

AvatarImage::~AvatarImage() = default;

void AvatarImage::setSource(const QString& address)
{
    const QUrl url(address);
    // The same address is skipped only while it is loading or already shown, so setting a failed
    // address again retries it.
    if (url == m_source && (m_loader->isLoading() || !m_picture.isNull())) {
        return;
    }
    m_source = url;
    m_picture = QImage();
    update();
    // The loader sends no finished signal for an address it refuses, so loaded(false) is emitted
    // here and callers still get an answer.
    if (!m_loader->load(address)) {
        emit loaded(false);
    }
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
        // Centres the enlarged image: a 200x100 picture in a 40 px box scales to 80x40 and is
        // drawn from x = -20, so the clip cuts off its sides.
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
    // Sizes are fractions of the diameter, so the figure scales with the widget. The shoulder
    // ellipse runs past the bottom edge, and the circle clip cuts it off.
    painter.drawEllipse(QRectF(d * 0.32, d * 0.18, d * 0.36, d * 0.36));
    painter.drawEllipse(QRectF(d * 0.14, d * 0.60, d * 0.72, d * 0.60));
}

} // namespace kavro
