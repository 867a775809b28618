// Build-time tool: renders the program's one source image (an SVG) into every icon the program and
// its installer need, so that only the SVG is kept in the repository.
//   kavro-iconpack <source.svg> <output folder>
// Writes 32x32.png, 128x128.png, 128x128@2x.png (256 px), icon.icns, icon.ico (16 to 256 px) and
// window-icon.rgba (32 x 32 straight RGBA, 4,096 bytes: the built-in window icon).
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>

namespace {

QImage render(QSvgRenderer& svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void appendBe32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Apple icon image: "icns", total length, then (type, length incl. header, PNG data) elements.
QByteArray icns(const QList<QPair<QByteArray, QByteArray>>& elements)
{
    QByteArray body;
    for (const auto& [type, data] : elements) {
        body.append(type);
        appendBe32(body, quint32(data.size() + 8));
        body.append(data);
    }
    QByteArray out("icns");
    appendBe32(out, quint32(body.size() + 8));
    return out + body;
}

// Windows icon: ICONDIR, one ICONDIRENTRY per image, PNG-compressed images (Vista and later).
QByteArray ico(const QList<QPair<int, QByteArray>>& images)
{
    QByteArray out;
    appendLe16(out, 0);
    appendLe16(out, 1);
    appendLe16(out, quint16(images.size()));
    quint32 offset = 6 + 16 * images.size();
    for (const auto& [size, data] : images) {
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0)); // no palette
        out.append(char(0));
        appendLe16(out, 1); // colour planes
        appendLe16(out, 32); // bits per pixel
        appendLe32(out, quint32(data.size()));
        appendLe32(out, offset);
        offset += data.size();
    }
    for (const auto& image : images) {
        out.append(image.second);
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        std::fprintf(stderr, "kavro-iconpack: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kavro-iconpack <source.svg> <output folder>\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "kavro-iconpack: %s is not a usable SVG image\n", argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    const QByteArray png16 = png(render(svg, 16));
    const QByteArray png24 = png(render(svg, 24));
    const QByteArray png32 = png(render(svg, 32));
    const QByteArray png48 = png(render(svg, 48));
    const QByteArray png64 = png(render(svg, 64));
    const QByteArray png128 = png(render(svg, 128));
    const QByteArray png256 = png(render(svg, 256));
    const QImage window = render(svg, 32).convertToFormat(QImage::Format_RGBA8888);
    QByteArray rgba;
    for (int y = 0; y < window.height(); ++y) {
        rgba.append(reinterpret_cast<const char*>(window.constScanLine(y)), window.width() * 4);
    }
    const bool ok = writeFile(out + "32x32.png", png32) && writeFile(out + "128x128.png", png128)
        && writeFile(out + "128x128@2x.png", png256)
        && writeFile(out + "icon.icns",
            icns({ { "icp5", png32 }, { "icp6", png64 }, { "ic07", png128 }, { "ic08", png256 } }))
        && writeFile(
            // Explorer, the taskbar and Apps & features pick 16, 24, 32 and 48 px at 100 %; the
            // larger ones serve higher scales and the large icon views.
            out + "icon.ico",
            ico({ { 16, png16 }, { 24, png24 }, { 32, png32 }, { 48, png48 }, { 64, png64 }, { 128, png128 },
                { 256, png256 } }))
        && writeFile(out + "window-icon.rgba", rgba);
    return ok ? 0 : 1;
}
