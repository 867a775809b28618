#pragma once
// The window of a widget as a WindowVisibility: shown while it is visible and not minimised.
#include "host/WindowVisibility.h"

#include <QPointer>
#include <QWidget>

namespace kavro {

class WidgetWindowVisibility final : public WindowVisibility {
    Q_OBJECT
public:
    explicit WidgetWindowVisibility(QWidget* window, QObject* parent = nullptr);
    bool isShown() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    bool m_lastShown = false;
};

} // namespace kavro
