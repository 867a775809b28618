#pragma once
// Whether the operating system prefers a dark appearance, and when that preference changes.
//
// Qt 6.4 has no public colour-scheme API (QStyleHints::colorScheme arrived in 6.5), so this reads:
//  - on Windows, the "AppsUseLightTheme" value under HKCU\...\Themes\Personalize;
//  - elsewhere, the lightness of the platform theme's window colour (e.g. a dark GTK theme through
//    Qt's GTK3 platform theme). The application palette is never overridden, so it stays the
//    platform's; window views set their palettes on their own widgets.
// It re-reads on QEvent::ThemeChange / ApplicationPaletteChange, which Qt sends when the platform
// reports a theme or palette change. With Qt 6.5+ the style hints are used directly.
#include <QObject>
#include <functional>

namespace kavro {

class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    // `probe` replaces the OS query (tests); by default the query above.
    explicit SystemColorScheme(QObject* parent = nullptr, std::function<bool()> probe = {});

    bool prefersDark() const { return m_prefersDark; }
    // Reads the preference again; emits changed() when it differs.
    void refresh();

signals:
    void changed(bool prefersDark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool queryOs();

    std::function<bool()> m_probe;
    bool m_prefersDark = false;
};

} // namespace kavro
