/*
 * Follows the top-level window of the given widget through an event filter installed on it, and
 * emits shownChanged only when isShown() actually changes compared with the last value seen.
 */
#include "host/widgets/WidgetWindowVisibility.h"

#include <QEvent>

namespace kavro {

// A null widget leaves nothing to watch: no filter is installed, isShown() stays false and nothing
// is ever emitted.
WidgetWindowVisibility::WidgetWindowVisibility(QWidget* window, QObject* parent)
    : WindowVisibility(parent)
    , m_window(window ? window->window() : nullptr)
{
    if (m_window) {
        m_window->installEventFilter(this);
    }
    // Seeded here so that a Show event for a window that is already visible emits nothing.
    m_lastShown = isShown();
}

bool WidgetWindowVisibility::isShown() const
{
    return m_window && m_window->isVisible() && !m_window->isMinimized();
}

bool WidgetWindowVisibility::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange: {
        const bool shown = isShown();
        if (shown != m_lastShown) {
            m_lastShown = shown;
            emit shownChanged(shown);
        }
        break;
    }
    default:
        break;
    }
    return WindowVisibility::eventFilter(watched, event);
}

} // namespace kavro
