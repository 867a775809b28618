/*
 * Tracks whether the system prefers a dark appearance. The constructor reads the preference once
 * through the probe, then re-reads it on the application's theme and palette events and, with Qt
 * 6.5 or later, on the style hints' colour-scheme signal. changed() is emitted only when the
 * answer actually flips.
 */
#include "host/SystemColorScheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStyleHints>
#include <QTimer>

namespace kavro {

SystemColorScheme::SystemColorScheme(QObject* parent, std::function<bool()> probe)
    : QObject(parent)
    , m_probe(probe ? std::move(probe) : std::function<bool()>(&SystemColorScheme::queryOs))
{
    // The first reading is taken before anything is connected, so construction itself never emits
    // changed().
    m_prefersDark = m_probe();
    // Without an application object nothing is watched, and the preference stays as first read.
    if (qApp) {
        qApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
            &SystemColorScheme::refresh);
#endif
    }
}

void SystemColorScheme::refresh()
{
    const bool dark = m_probe();
    // Several notifications may report the same switch, such as the event filter and the
    // style-hint signal; this comparison limits them to one changed() per flip.
    if (dark != m_prefersDark) {
        m_prefersDark = dark;
        emit changed(dark);
    }
}

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp
        && (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange)) {
        // After the event, so that the platform's new palette is in place.
        QTimer::singleShot(0, this, &SystemColorScheme::refresh);
    }
    // The event always goes on to its normal handling; the filter only observes.
    return QObject::eventFilter(watched, event);
}

bool SystemColorScheme::queryOs()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // When Qt reports Unknown, the older platform-specific reading below is used instead.
    if (QGuiApplication::styleHints()->colorScheme() != Qt::ColorScheme::Unknown) {
        return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
    }
#endif
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    // A missing value reads as 1, meaning light; only an explicit 0 means dark.
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
#else
    // With no GUI application there is no palette to read, so the answer is light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return false;
    }
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    // Dark when the window background is darker than its text, e.g. a window lightness of 40
    // against text at 230.
    return window.lightness() < text.lightness();
#endif
}

} // namespace kavro
