#pragma once
// A QR code as an image: error-correction level M, a quiet zone of one module, black on white,
// scaled to a square of the given size.
#include <QImage>
#include <QString>

namespace kavro {

// A null image when the text cannot be encoded (empty, or too long for a QR code).
QImage renderQrCode(const QString& text, int sizePx = 250);

} // namespace kavro
