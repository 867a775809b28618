#include "account/widgets/QrCodeImage.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

namespace kavro {

QImage renderQrCode(const QString& text, int sizePx)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty() || sizePx <= 0) {
        return {};
    }
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code) {
        return {};
    }
    const int modules = code->width;
    const int quiet = 1;
    const int total = modules + 2 * quiet;
    QImage grid(total, total, QImage::Format_RGB32);
    grid.fill(Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Bit 0 of each byte is the module's colour (1 = dark).
            if (code->data[y * modules + x] & 1) {
                grid.setPixel(x + quiet, y + quiet, qRgb(0, 0, 0));
            }
        }
    }
    // Nearest-neighbour scaling keeps module edges sharp; modules differ by at most one pixel.
    return grid.scaled(sizePx, sizePx, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace kavro
