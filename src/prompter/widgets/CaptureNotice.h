#pragma once
// The small notice across the top of the prompter window that says the window is not hidden from
// screen capture, so that nobody records or streams believing the script is invisible. It is a child
// of the window, kept centred near the top edge and above the view (also above a restarted view), in
// the prompter's dark style; its close button (object name "captureNoticeClose") dismisses it for good.
#include "host/platform/ContentProtection.h"

#include <QFrame>

class QLabel;
class QToolButton;

namespace kavro {

class CaptureNotice : public QFrame {
    Q_OBJECT
public:
    static constexpr int kTopMargin = 12;

    CaptureNotice(CaptureExclusion outcome, QWidget* window);

    // The sentence shown for an outcome (empty for Hidden: nothing to say then).
    static QString text(CaptureExclusion outcome);

    QLabel* label() const { return m_label; }
    QToolButton* closeButton() const { return m_close; }

    // The space the notice takes from the top of the window (its bottom edge plus a gap), 0 once gone:
    // the text starts below it instead of under it.
    int reservedTop() const;

signals:
    void dismissed();
    // The notice was placed again (the window's width changed), so reservedTop() may have changed.
    void placed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QLabel* m_label;
    QToolButton* m_close;
};

} // namespace kavro
