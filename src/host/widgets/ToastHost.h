#pragma once
// Shows a window's toasts in its top-right corner, newest at the bottom, above every screen. It never
// takes the mouse: clicks go through to the screen below. A toast is as wide as its text on one line,
// up to the window's width less the margins; a longer text wraps at that width between words (or
// between the characters of Chinese text).
#include "host/ToastQueue.h"

#include <QWidget>

class QVBoxLayout;

namespace kavro {

class ToastHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 16;

    ToastHost(ToastQueue& queue, QWidget* parent);

    // The texts currently shown, oldest first (what the labels say).
    QStringList shownTexts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The layout may settle the size later: stay anchored to the right edge.
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void fitToasts();
    int widestToast() const;
    void place();

    ToastQueue& m_queue;
    QVBoxLayout* m_layout;
};

} // namespace kavro
