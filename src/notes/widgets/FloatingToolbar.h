#pragma once
// The floating toolbar over the editor's selection: "粗体", "斜体" and "删除线", each toggling its mark
// and marked active while its mark is active at the selection. It fades in and out over 100 ms (time
// from the injected Clock) and never takes the keyboard focus, so the text area keeps it.
#include "notes/NoteDocument.h"

#include <QWidget>
#include <memory>

class QGraphicsOpacityEffect;
class QPushButton;

namespace kavro {

class Clock;
class Timer;

class FloatingToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kTransitionMs = 100;

    FloatingToolbar(Clock& clock, QWidget* parent);
    ~FloatingToolbar() override;

    QPushButton* button(Mark mark) const;
    void setActiveMarks(Marks marks);
    // Places the toolbar centred above `target` (parent coordinates) and fades it in when hidden.
    void showAbove(const QRect& target);
    // Starts fading out now; the toolbar takes no clicks from this moment.
    void dismiss();
    // Shown or fading in (the state it is going to).
    bool isShowing() const { return m_showing; }
    qreal opacity() const;

signals:
    void markClicked(Mark mark);

private:
    void step();

    Clock& m_clock;
    std::unique_ptr<Timer> m_timer;
    QGraphicsOpacityEffect* m_effect;
    QPushButton* m_bold;
    QPushButton* m_italic;
    QPushButton* m_strike;
    bool m_showing = false;
    qreal m_from = 0;
    qint64 m_start = 0;
};

} // namespace kavro
