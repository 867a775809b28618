#pragma once
// How a window is created: its label, the route its view starts at and the window system's options.
// Everything left at its default here is the windowing system's default.
#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

namespace kavro {

struct WindowOptions {
    QString label; // unique per window: "main", "note"
    QString route = QStringLiteral("/");
    QString title;
    QSize innerSize { 800, 600 }; // logical pixels, without the frame
    std::optional<QPoint> position; // none: the windowing system places the window
    bool resizable = true;
    bool decorations = true; // title bar and border; false = frameless
    bool transparent = false;
    bool alwaysOnTop = false;
    bool visible = true;
    bool focus = true; // takes the keyboard focus when shown
    bool fullscreen = false;
    bool maximized = false;
    bool skipTaskbar = false;
    bool fileDropEnabled = true; // accepts dropped files (and ignores them)
};

} // namespace kavro
