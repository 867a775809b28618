#include "prompter/widgets/PrompterView.h"

#include "host/SettingsStore.h"
#include "notes/NoteSettings.h"
#include "prompter/ClockAnimation.h"
#include "prompter/PlaybackEngine.h"
#include "prompter/PrompterColors.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/ControlBar.h"
#include "prompter/widgets/ProgressStrip.h"
#include "prompter/widgets/PrompterScrollArea.h"
#include "prompter/widgets/PrompterStyle.h"

#include <QEnterEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace kavro {

// The scroll area seen by the playback engine: instant moves set the scroll bar, smooth ones animate it
// on the injected clock. A playback step during a smooth move shifts where that move lands.
class PrompterView::Scroller final : public ScrollSurface {
public:
    static constexpr qint64 kSmoothMs = 300;

    Scroller(QScrollBar& bar, Clock& clock) : m_bar(bar), m_animation(clock) {}

    int scrollOffset() const override { return m_bar.value(); }
    int scrollMaximum() const override { return qMax(0, m_bar.maximum()); }
    void scrollTo(int offset, Motion motion) override
    {
        const int target = std::clamp(offset, 0, scrollMaximum());
        if (motion == Motion::Instant) {
            m_animation.stop();
            m_bar.setValue(target);
            return;
        }
        animateTo(target);
    }
    void scrollBy(int delta, Motion motion) override
    {
        if (m_animation.isRunning()) {
            animateTo(std::clamp(m_target + delta, 0, scrollMaximum()));
            return;
        }
        scrollTo(m_bar.value() + delta, motion);
    }
    void stop() { m_animation.stop(); }

private:
    void animateTo(int target)
    {
        m_target = target;
        m_animation.start(m_bar.value(), target, kSmoothMs, QEasingCurve::OutCubic,
                          [this](double value) { m_bar.setValue(static_cast<int>(std::lround(value))); });
    }

    QScrollBar& m_bar;
    ClockAnimation m_animation;
    int m_target = 0;
};

PrompterView::PrompterView(SettingsStore& settings, Clock& clock, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_clock(clock), m_document(std::make_unique<QTextDocument>())
{
    setPalette(prompter::darkPalette());
    setAutoFillBackground(false);
    setMouseTracking(true);
    m_document->setDocumentMargin(8);
    m_document->setUndoRedoEnabled(false);

    m_scrollArea = new PrompterScrollArea(*m_document, this);
    m_scroller = std::make_unique<Scroller>(*m_scrollArea->verticalScrollBar(), clock);
    m_engine = std::make_unique<PlaybackEngine>(clock, *m_scroller);
    m_controlBar = new ControlBar(clock, this);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(prompter::glyphIcon(prompter::Glyph::Close, 24));
    m_close->setIconSize(QSize(24, 24));
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setCursor(Qt::PointingHandCursor);
    m_progress = new ProgressStrip(clock, this);

    connect(m_close, &QToolButton::clicked, this, &PrompterView::closeRequested);
    connect(m_scrollArea, &PrompterScrollArea::pressed, this, &PrompterView::startWindowMove);
    connect(m_scrollArea, &PrompterScrollArea::doublePressed, this, &PrompterView::toggleMaximized);
    // Progress follows every change of the offset, whatever moved it; nothing else updates it.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int offset) {
        m_progress->setProgress(scrollProgress(offset, m_scroller->scrollMaximum()));
    });
    connect(m_engine.get(), &PlaybackEngine::playingChanged, this, [this](bool playing) {
        m_controlBar->setPlaying(playing);
        updateControlBar();
        emit playingChanged(playing);
    });
    connect(m_controlBar, &ControlBar::resetClicked, this, &PrompterView::reset);
    connect(m_controlBar, &ControlBar::playClicked, m_engine.get(), &PlaybackEngine::play);
    connect(m_controlBar, &ControlBar::pauseClicked, m_engine.get(), &PlaybackEngine::pause);
    connect(m_controlBar, &ControlBar::alphaMoved, this,
            [this](double alpha) { m_settings.set(settings::backgroundAlpha, alpha); });
    connect(m_controlBar, &ControlBar::speedMoved, this,
            [this](double speed) { m_settings.set(settings::speed, speed); });

    m_settings.watch(settings::note, this, [this](const Json&) { applyNote(); });
    m_settings.watch(settings::fontSize, this, [this](const Json&) { applyAppearance(); });
    m_settings.watch(settings::fontColor, this, [this](const Json&) { applyAppearance(); });
    m_settings.watch(settings::backgroundColor, this, [this](const Json&) { applyBackground(); });
    m_settings.watch(settings::backgroundAlpha, this, [this](const Json& value) {
        applyBackground();
        m_controlBar->setAlpha(prompterAlpha(value));
    });
    m_settings.watch(settings::speed, this, [this](const Json& value) {
        m_engine->setSpeed(prompterSpeed(value));
        m_controlBar->setSpeed(m_engine->speed());
    });

    m_engine->setSpeed(prompterSpeed(m_settings.get(settings::speed)));
    m_controlBar->setSpeed(m_engine->speed());
    m_controlBar->setAlpha(prompterAlpha(m_settings.get(settings::backgroundAlpha)));
    applyBackground();
    NoteRenderStyle style = m_renderer.style();
    style.fontPixelSize = prompterFontSize(m_settings.get(settings::fontSize));
    style.textColor = prompterTextColor(m_settings.get(settings::fontColor));
    m_renderer.setStyle(style);
    applyNote();
    layoutOverlays();
}

PrompterView::~PrompterView()
{
    // The engine and the scroller reference the scroll area's bar: stop them before the children go.
    m_engine->setPlaying(false);
    m_scroller->stop();
}

bool PrompterView::isPlaying() const
{
    return m_engine->isPlaying();
}

double PrompterView::progress() const
{
    return m_progress->progress();
}

double PrompterView::speed() const
{
    return m_engine->speed();
}

QScrollBar* PrompterView::scrollBar() const
{
    return m_scrollArea->verticalScrollBar();
}

QWidget* PrompterView::textWidget() const
{
    return m_scrollArea->textWidget();
}

QWidget* PrompterView::trailingBlock() const
{
    return m_scrollArea->trailingBlock();
}

QWidget* PrompterView::scrollArea() const
{
    return m_scrollArea;
}

void PrompterView::togglePlay()
{
    m_engine->togglePlay();
}

void PrompterView::reset()
{
    m_engine->reset();
}

void PrompterView::forward()
{
    m_engine->forward();
}

void PrompterView::backward()
{
    m_engine->backward();
}

void PrompterView::applyNote()
{
    const Json value = m_settings.get(settings::note);
    const bool empty = value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
    m_tree = empty ? defaultNoteDocument() : readTreeForDisplay(value, emptyDisplayDocument());
    rerender();
}

void PrompterView::applyAppearance()
{
    NoteRenderStyle style = m_renderer.style();
    style.fontPixelSize = prompterFontSize(m_settings.get(settings::fontSize));
    style.textColor = prompterTextColor(m_settings.get(settings::fontColor));
    m_renderer.setStyle(style);
    rerender();
}

void PrompterView::applyBackground()
{
    m_background = prompterBackground(m_settings.get(settings::backgroundColor), m_settings.get(settings::backgroundAlpha));
    m_scrollArea->setBackground(m_background);
}

void PrompterView::rerender()
{
    // The offset stays where it was, as far as the new text allows; playing is untouched.
    const int offset = scrollBar()->value();
    m_scrollArea->holdLayout(true);
    m_renderer.render(m_tree, *m_document);
    m_scrollArea->holdLayout(false);
    if (scrollBar()->value() != offset) {
        scrollBar()->setValue(offset);   // clamped by the bar to what the new text allows
    }
}

void PrompterView::updateControlBar()
{
    m_controlBar->setShown(m_pointerInside || !m_engine->isPlaying());
}

void PrompterView::layoutOverlays()
{
    m_scrollArea->setGeometry(rect());
    m_scrollArea->setTrailingHeight(height() / 2);
    m_controlBar->place();
    const QSize closeSize = m_close->sizeHint();
    m_close->setGeometry(width() - 2 - closeSize.width(), 2, closeSize.width(), closeSize.height());
    m_progress->setGeometry(0, 0, width(), ProgressStrip::kHeight);
    m_controlBar->raise();
    m_close->raise();
    m_progress->raise();
}

void PrompterView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_pointerInside = true;
    updateControlBar();
}

void PrompterView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_pointerInside = false;
    updateControlBar();
}

void PrompterView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void PrompterView::startWindowMove()
{
    emit moveRequested();
    if (QWindow* handle = window()->windowHandle()) {
        handle->startSystemMove();
    }
}

void PrompterView::toggleMaximized()
{
    emit maximizeToggleRequested();
    QWidget* top = window();
    if (top->isMaximized()) {
        top->showNormal();
    } else {
        top->showMaximized();
    }
}

} // namespace kavro
