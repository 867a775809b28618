#pragma once
// Pictures for widget tests: reading what a grabbed picture shows, and making picture files.
//   backgroundAndContrast: the most frequent colour of `image` (its background) and the largest grey
//     difference of any opaque pixel from it (how well the text on it stands out; 0 to 255).
//   paddedPng: an 8 x 8 red PNG followed by zero bytes up to `totalBytes` (a PNG reader stops at the
//     image's end, so the file shows the same picture at any size).
#include <QByteArray>
#include <QImage>

namespace kavro::test {

struct BackgroundContrast {
    QRgb background = 0;
    int contrast = 0;
};

BackgroundContrast backgroundAndContrast(const QImage& image);

QByteArray paddedPng(qsizetype totalBytes = 0);

} // namespace kavro::test
