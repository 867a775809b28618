#pragma once
// The program's built-in configuration: who it is, which windows it opens at start-up and where
// updates come from. Fixed at build time (the update source comes from the build settings).
#include "host/WindowOptions.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavro {

struct UpdateConfig {
    enum class InstallMode { BasicUi, Quiet, Passive };

    bool active = true;
    bool builtInDialog = false; // the About page drives checking and installing itself
    QStringList manifestUrls; // exactly one: .../teleprompter/latest.json
    QString publicKey; // Base64 of the minisign public key's two-line text
    InstallMode installMode = InstallMode::Passive;

    // The Windows installer option of the install mode: "/qb+", "/quiet" or "/passive".
    QString installerArgument() const;
};

struct ApplicationConfig {
    QString productName;
    QString version;
    QString identifier;
    // Resource paths (":/icons/...") of the installer's and executable's icons: PNG 32, 128, 256
    // (the double-resolution 128), ICNS and ICO.
    QStringList packageIcons;
    QList<WindowOptions> windows; // created at start-up
    QStringList hostCommands;
    UpdateConfig updater;

    static ApplicationConfig builtIn();

    // The built-in window icon: 32 x 32 pixels, straight RGBA, 4,096 bytes.
    static QByteArray windowIconRgba();
    static QImage windowIcon();
};

} // namespace kavro
