#pragma once
// The prompter's screen: the current note read-only over a see-through background, scrolled upward by
// the playback engine. Back to front: the scroll area (note text + an empty block of half the view's
// height), the control bar at the bottom, the close button at the top right, the progress strip on top.
// It follows "note", "fontSize", "fontColor", "backgroundColor", "backgroundAlpha", "speed",
// "mirrorHorizontal", "mirrorVertical" and "eyeLine" while it runs, writes "backgroundAlpha" and "speed"
// from its sliders, and always uses the dark palette. Pressing on the text (or on bare scroll area) moves
// the window that shows the view.
//
// A new "note" tree is applied block by block (PrompterDocument): only the top-level blocks that changed
// are rendered again, and the line at the top of the view stays where it was; playback goes on.
// Mirroring flips only the text surface; the eye-line guide lies between the text and the control bar.
// Cue notes in square brackets are shown dimmed and smaller (CueNotes).
#include "host/Clock.h"
#include "notes/NoteDocument.h"
#include "prompter/PrompterDocument.h"
#include "prompter/widgets/PrompterScrollArea.h"

#include <QColor>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QScrollBar;
class QTextDocument;
class QToolButton;

namespace kavro {

class ControlBar;
class CountdownOverlay;
class EyeLineGuide;
class PlaybackEngine;
class ProgressStrip;
class SettingsStore;

class PrompterView : public QWidget {
    Q_OBJECT
public:
    PrompterView(SettingsStore& settings, Clock& clock, QWidget* parent = nullptr);
    ~PrompterView() override;

    bool isPlaying() const;
    bool pointerInside() const { return m_pointerInside; }
    double progress() const;
    double speed() const;
    // Time spent playing since the view opened or was last reset, in milliseconds.
    qint64 playedMs() const;
    // The background painted under the text; nullopt when the colour is unusable (see-through).
    std::optional<QColor> background() const { return m_background; }
    QColor textColor() const { return m_display.style().textColor; }
    int fontPixelSize() const { return m_display.style().fontPixelSize; }
    const Node& shownTree() const { return m_display.tree(); }
    // What the last "note" value re-rendered (full, or the run of top-level blocks).
    const PrompterDocument::Update& lastUpdate() const { return m_lastUpdate; }

    // Parts, for the window that hosts the view and for tests.
    PlaybackEngine& engine() const { return *m_engine; }
    const QTextDocument& document() const { return *m_document; }
    QScrollBar* scrollBar() const;
    ControlBar* controlBar() const { return m_controlBar; }
    ProgressStrip* progressStrip() const { return m_progress; }
    QToolButton* closeButton() const { return m_close; }
    PrompterScrollArea* scrollArea() const { return m_scrollArea; }
    EyeLineGuide* eyeLineGuide() const { return m_eyeLine; }
    // The bubble that shows the speed after a speed key (hidden otherwise).
    QLabel* speedBubble() const { return m_speedBubble; }
    static constexpr int kSpeedStep = 2; // hundredths
    static constexpr qint64 kSpeedBubbleMs = 1200;

    // Space kept free above the first line (a notice across the top of the window), in pixels.
    void setTopInset(int pixels);
    // Where the first line starts below the top of the text surface: the document margin plus what is
    // kept free. Vertically mirrored, the start of the text is at the bottom, so the control bar's
    // height is kept free there instead, and the opening lines can be checked before playing.
    int leadingSpace() const;

    // The 3-2-1 before playback from the top ("countdown" setting).
    CountdownOverlay* countdown() const { return m_countdown; }

public slots:
    // The four actions offered to the global shortcuts. Starting from the top (offset 0) with the
    // countdown on, playback begins after the 3-2-1; toggling again during it cancels it.
    void togglePlay();
    void reset();
    void forward();
    void backward();
    // The speed keys: the "speed" setting 0.02 up or down, kept within 0.01..1; the new speed shows in a
    // bubble on the prompter for a moment.
    void faster();
    void slower();

signals:
    // The close button was pressed: the host closes the window through its usual close request.
    void closeRequested();
    // A press on the text started moving the window (sent before the window system takes over).
    void moveRequested();
    // A double press on the text asks the window to toggle between maximised and normal.
    void maximizeToggleRequested();
    void playingChanged(bool playing);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Scroller;

    void applyNote(const SharedJson& value);
    // The part of the viewport a note update changed, when only that part needs painting again.
    std::optional<QRect> changedArea(int offset) const;
    void applyAppearance();
    void applyBackground();
    void applyMirroring();
    void applyEyeLine(const Json& value);
    void applyLeading();
    void stepSpeed(int hundredths);
    // Starts playing, through the countdown when starting from the top and it is on.
    void beginPlaying();
    void playFromButton();
    void pauseFromButton();
    // Height of the empty block after the text: the last line stops at the reading line.
    int trailingHeight() const;
    // Time played (reset by reset()) and reading time left at the current speed, on the control bar.
    void updateTimes();
    // Dims and shrinks the cue notes ([…], 【…】) in what the last update rendered.
    // Returns how many were marked.
    int markCues();
    // Moves the offset without counting it as a scroll (no progress update).
    void keepOffset(int offset, int before);
    PrompterScrollArea::Overlays overlayRegion() const;
    void updateControlBar();
    void layoutOverlays();
    void startWindowMove();
    void toggleMaximized();

    SettingsStore& m_settings;
    Clock& m_clock;
    std::unique_ptr<QTextDocument> m_document;
    PrompterDocument m_display;
    PrompterDocument::Update m_lastUpdate;
    PrompterScrollArea* m_scrollArea;
    std::unique_ptr<Scroller> m_scroller;
    std::unique_ptr<PlaybackEngine> m_engine;
    ProgressStrip* m_progress;
    ControlBar* m_controlBar;
    QToolButton* m_close;
    EyeLineGuide* m_eyeLine;
    QLabel* m_speedBubble;
    CountdownOverlay* m_countdown;
    std::unique_ptr<Timer> m_speedBubbleTimer;
    std::optional<QColor> m_background;
    int m_topInset = 0;
    qint64 m_playedMs = 0; // played before the current run of playing
    qint64 m_playStartMs = 0; // when the current run of playing began
    bool m_pointerInside = false;
    bool m_keepingOffset = false;
};

} // namespace kavro
