/*
 * Checks the built-in application configuration and the packaged icon resources that go with it.
 * Each test slot calls ApplicationConfig::builtIn() or a static icon accessor on its own, so no
 * state passes between slots. The identity, window and updater tests compare fields with fixed
 * values or with build-time constants. The icon tests read raw bytes from Qt resources through
 * resource(), walk the ICNS and ICO container headers by hand, and hand each embedded image to
 * pngSize(). A missing or undecodable image then shows up as an invalid QSize that matches no
 * expected size.
 */
#include "ApplicationConfig.h"
#include "kavro/BuildSettings.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

using kavro::ApplicationConfig;

namespace {

// Returns the whole file, or an empty array if it cannot be opened, so a missing resource fails
// later as a size mismatch instead of stopping the test here.
QByteArray resource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Forces the PNG decoder, so an element in another image format counts as a failure, and returns
// an invalid QSize for anything that does not decode.
QSize pngSize(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, "png");
    const QImage image = reader.read();
    return image.isNull() ? QSize() : image.size();
}

} // namespace

class TestApplicationConfig : public QObject {
    Q_OBJECT
private slots:
    void identity()
    {
        const auto config = ApplicationConfig::builtIn();
        QCOMPARE(config.productName, QStringLiteral("Kavro提词器"));
        QCOMPARE(config.productName.toUtf8().size(), 14); // 5 ASCII letters + 3 CJK characters of 3 bytes
        QCOMPARE(config.version, QStringLiteral("0.0.10"));
        QCOMPARE(config.identifier, QStringLiteral("com.kavro.teleprompter"));
        QCOMPARE(config.hostCommands, QStringList { QStringLiteral("set_content_protection") });
    }

    void mainWindowIsTheOnlyStartupWindow()
    {
        const auto config = ApplicationConfig::builtIn();
        QCOMPARE(config.windows.size(), 1);
        const kavro::WindowOptions& main = config.windows.first();
        QCOMPARE(main.label, QStringLiteral("main"));
        QCOMPARE(main.route, QStringLiteral("/"));
        QCOMPARE(main.title, config.productName);
        QCOMPARE(main.innerSize, QSize(960, 640));
        QVERIFY(!main.position.has_value());
        // Index by index, these line up with actualFlags below: for example, index 4 is
        // transparent (false) and index 9 is fileDropEnabled (true).
        const bool expectedFlags[] = { true, true, true, true, false, false, false, false, false, true };
        const bool actualFlags[]
            = { main.resizable, main.decorations, main.visible, main.focus, main.transparent,
                  main.alwaysOnTop, main.fullscreen, main.maximized, main.skipTaskbar, main.fileDropEnabled };
        for (size_t i = 0; i < std::size(expectedFlags); ++i) {
            QCOMPARE(actualFlags[i], expectedFlags[i]);
        }
    }

    void updateConfiguration()
    {
        const auto config = ApplicationConfig::builtIn();
        QVERIFY(config.updater.active);
        QVERIFY(!config.updater.builtInDialog);
        QCOMPARE(
            config.updater.manifestUrls, QStringList { QString::fromUtf8(kavro::build::kUpdateManifestUrl) });
        // The suffix is checked separately from the constant, so the path part stays fixed
        // whatever host the build sets.
        QVERIFY(config.updater.manifestUrls.first().endsWith(QStringLiteral("/teleprompter/latest.json")));
        QCOMPARE(config.updater.publicKey, QString::fromLatin1(kavro::build::kUpdatePublicKey));
        QCOMPARE(config.updater.installerArgument(), QStringLiteral("/passive"));
    }

    void windowIconIs32x32Rgba()
    {
        const QByteArray rgba = ApplicationConfig::windowIconRgba();
        // 32 × 32 pixels × 4 bytes per pixel = 4096.
        QCOMPARE(rgba.size(), 4096);
        const QImage icon = ApplicationConfig::windowIcon();
        QCOMPARE(icon.size(), QSize(32, 32));
        // Transparent corner (rounded square), opaque green body: the rendering really happened.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        // Column 4, row 16: the middle of the left edge, inside the body but clear of the rounded
        // corners.
        const QRgb body = icon.pixel(4, 16);
        QCOMPARE(qAlpha(body), 255);
        QVERIFY(qGreen(body) > qRed(body) && qGreen(body) > qBlue(body));
        // Pixel index 16 × 32 + 4 = 516, byte offset 516 × 4 = 2064, and the alpha byte is at 2064
        // + 3 = 2067.
        QCOMPARE(uchar(rgba[(16 * 32 + 4) * 4 + 3]), uchar(255)); // byte order R, G, B, A
        // The green byte at offset 2065 must equal the decoded image's green channel, which ties
        // the raw buffer to the QImage.
        QCOMPARE(uchar(rgba[(16 * 32 + 4) * 4 + 1]), uchar(qGreen(body)));
    }

    void pngPackageIcons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("32") << ":/icons/32x32.png" << QSize(32, 32);
        QTest::newRow("128") << ":/icons/128x128.png" << QSize(128, 128);
        // The @2x variant is twice the 128 size in each direction, so it is 256 × 256.
        QTest::newRow("128@2x") << ":/icons/128x128@2x.png" << QSize(256, 256);
    }

    void pngPackageIcons()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // The resource must be listed in the configuration as well as decode at the expected size.
        QVERIFY(ApplicationConfig::builtIn().packageIcons.contains(path));
        QCOMPARE(pngSize(resource(path)), size);
    }

    void icnsHoldsPngElements()
    {
        const QByteArray icns = resource(QStringLiteral(":/icons/icon.icns"));
        QVERIFY(icns.startsWith("icns"));
        // Bytes 4–7 hold the big-endian length of the whole container, and it must match the
        // resource size.
        QCOMPARE(qFromBigEndian<quint32>(icns.constData() + 4), quint32(icns.size()));
        QMap<QByteArray, QSize> found;
        // Each element is a 4-byte type, a 4-byte big-endian length that counts its own 8-byte
        // header, then data. For example, an element at offset 8 with length 1000 puts the next
        // one at 1008. The walk stops once fewer than 8 bytes are left.
        for (qsizetype at = 8; at + 8 <= icns.size();) {
            const quint32 length = qFromBigEndian<quint32>(icns.constData() + at + 4);
            // A length under 8 would never move `at` forward, and a failed QVERIFY returns from
            // the slot, so the loop cannot spin on it.
            QVERIFY(length >= 8 && at + length <= quint32(icns.size()));
            // When a type appears twice, insert keeps the later element's size.
            found.insert(icns.mid(at, 4), pngSize(icns.mid(at + 8, length - 8)));
            at += length;
        }
        // value() gives an invalid QSize for an absent type, so a missing element fails the
        // compare.
        QCOMPARE(found.value("icp5"), QSize(32, 32));
        QCOMPARE(found.value("ic07"), QSize(128, 128));
        QCOMPARE(found.value("ic08"), QSize(256, 256));
    }

    void icoHoldsPngEntries()
    {
        const QByteArray ico = resource(QStringLiteral(":/icons/icon.ico"));
        QVERIFY(ico.size() > 6);
        // The ICO header is: reserved word 0, type 1 (icon), then the entry count at byte 4.
        QCOMPARE(qFromLittleEndian<quint16>(ico.constData()), quint16(0));
        QCOMPARE(qFromLittleEndian<quint16>(ico.constData() + 2), quint16(1));
        const int count = qFromLittleEndian<quint16>(ico.constData() + 4);
        QVERIFY(count >= 2);
        QList<int> sizes;
        for (int i = 0; i < count; ++i) {
            // Directory entries are 16 bytes each and start right after the 6-byte header, so the
            // third entry is at 6 + 32 = 38.
            const char* entry = ico.constData() + 6 + 16 * i;
            // A width byte of 0 stands for 256 in the ICO format.
            const int width = uchar(entry[0]) == 0 ? 256 : uchar(entry[0]);
            const quint32 length = qFromLittleEndian<quint32>(entry + 8);
            const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
            QVERIFY(offset + length <= quint32(ico.size()));
            // Only the width byte is read, and each PNG must be square at that width.
            QCOMPARE(pngSize(ico.mid(offset, length)), QSize(width, width));
            sizes.append(width);
        }
        QVERIFY(sizes.contains(32) && sizes.contains(256));
        // The small sizes Explorer, the taskbar and Apps & features show at 100 %.
        QVERIFY(sizes.contains(16) && sizes.contains(24) && sizes.contains(48));
    }
};

QTEST_GUILESS_MAIN(TestApplicationConfig)
#include "TestApplicationConfig.moc"
