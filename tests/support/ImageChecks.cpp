/*
 * Counts each pixel's exact colour value to find the most frequent one, then measures the largest
 * grey-level distance from it among fully opaque colours. paddedPng encodes a small red picture
 * into memory and pads it with zero bytes.
 */
#include "support/ImageChecks.h"

#include <QBuffer>
#include <QHash>
#include <algorithm>
#include <cstdlib>

namespace kavro::test {

BackgroundContrast backgroundAndContrast(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    BackgroundContrast result;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Ties go to whichever colour QHash visits first, which is not a fixed order.
        if (it.value() > most) {
            most = it.value();
            result.background = it.key();
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Pixels with any transparency are skipped; an empty image leaves background 0 and
        // contrast 0.
        if (qAlpha(it.key()) == 255) {
            result.contrast = std::max(result.contrast, std::abs(qGray(it.key()) - qGray(result.background)));
        }
    }
    return result;
}

QByteArray paddedPng(qsizetype totalBytes)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Nothing is appended when totalBytes is at most the PNG's own size, so the default of 0
    // yields the bare PNG.
    png.append(QByteArray(std::max<qsizetype>(0, totalBytes - png.size()), '\0'));
    return png;
}

} // namespace kavro::test
