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
#include "host/Clock.h"
#include "notes/NoteDocument.h"
#include "prompter/PrompterDocument.h"
#include "prompter/widgets/PrompterScrollArea.h"

#include <QColor>
#include <QWidget>
#include <memory>
#include <optional>

class QScrollBar;
class QTextDocument;
class QToolButton;

namespace kavro {

class ControlBar;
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

public slots:
    // The four actions offered to the global shortcuts.
    void togglePlay();
    void reset();
    void forward();
    void backward();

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

private:
    class Scroller;

    void applyNote(const SharedJson& value);
    // The part of the viewport a note update changed, when only that part needs painting again.
    std::optional<QRect> changedArea(int offset) const;
    void applyAppearance();
    void applyBackground();
    void applyMirroring();
    void applyEyeLine(const Json& value);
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
    std::optional<QColor> m_background;
    bool m_pointerInside = false;
    bool m_keepingOffset = false;
};

} // namespace kavro
