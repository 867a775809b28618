/*
 * Builds the fixed configuration from literals and build settings. It describes one main window at
 * route "/" sized 960 by 640 and one host command. Its updater is active, with the manifest URL
 * and public key taken from the build. It also reads the window icon from a raw 32 by 32 RGBA
 * resource.
 */
#include "ApplicationConfig.h"

#include "kavro/BuildSettings.h"

#include <QFile>

namespace kavro {

QString UpdateConfig::installerArgument() const
{
    // BasicUi and Quiet return their own option; Passive, and any value outside the enum, fall to
    // the final return.
    switch (installMode) {
    case InstallMode::BasicUi:
        return QStringLiteral("/qb+");
    case InstallMode::Quiet:
        return QStringLiteral("/quiet");
    case InstallMode::Passive:
        break;
    }
    return QStringLiteral("/passive");
}

ApplicationConfig ApplicationConfig::builtIn()
{
    ApplicationConfig config;
    config.productName = QStringLiteral("Kavro提词器");
    config.version = QString::fromLatin1(build::kVersion);
    config.identifier = QStringLiteral("com.kavro.teleprompter");
    config.packageIcons = { QStringLiteral(":/icons/32x32.png"), QStringLiteral(":/icons/128x128.png"),
        QStringLiteral(":/icons/128x128@2x.png"), QStringLiteral(":/icons/icon.icns"),
        QStringLiteral(":/icons/icon.ico") };

    WindowOptions main;
    main.label = QStringLiteral("main");
    main.route = QStringLiteral("/");
    main.title = config.productName;
    main.innerSize = QSize(960, 640);
    config.windows = { main };

    config.hostCommands = { QStringLiteral("set_content_protection") };

    config.updater.active = true;
    config.updater.builtInDialog = false;
    config.updater.manifestUrls = { QString::fromUtf8(build::kUpdateManifestUrl) };
    config.updater.publicKey = QString::fromLatin1(build::kUpdatePublicKey);
    config.updater.installMode = UpdateConfig::InstallMode::Passive;
    return config;
}

QByteArray ApplicationConfig::windowIconRgba()
{
    QFile file(QStringLiteral(":/icons/window-icon.rgba"));
    // A resource that cannot be opened yields an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage ApplicationConfig::windowIcon()
{
    const QByteArray rgba = windowIconRgba();
    // Any size other than exactly 32 × 32 × 4 bytes, an empty read included, gives a null image.
    if (rgba.size() != 32 * 32 * 4) {
        return {};
    }
    // The QImage only points into rgba, which is freed on return, so copy() gives it pixels of its
    // own.
    return QImage(reinterpret_cast<const uchar*>(rgba.constData()), 32, 32, 32 * 4, QImage::Format_RGBA8888)
        .copy();
}

} // namespace kavro
