#pragma once
// Whether a window is shown (neither hidden nor minimised), for work that should wait while nobody
// can see it (list retries, QR-code polling). WidgetWindowVisibility follows a widget's window.
#include <QObject>

namespace kavro {

class WindowVisibility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isShown() const = 0;

signals:
    void shownChanged(bool shown);
};

} // namespace kavro
