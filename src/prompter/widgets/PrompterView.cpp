#include "prompter/widgets/PrompterView.h"

#include "host/SettingsStore.h"
#include "notes/NoteSettings.h"
#include "prompter/ClockAnimation.h"
#include "prompter/PlaybackEngine.h"
#include "prompter/PrompterColors.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/ControlBar.h"
#include "prompter/widgets/EyeLineGuide.h"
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

    Scroller(QScrollBar& bar, Clock& clock)
        : m_bar(bar)
        , m_animation(clock)
    {
    }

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
    // The text moved under the offset by `delta` (an edit above the top line): a smooth move that is
    // under way keeps heading for the same text.
    void shift(int delta)
    {
        if (m_animation.isRunning() && delta != 0) {
            animateTo(std::clamp(m_target + delta, 0, scrollMaximum()));
        }
    }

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
    : QWidget(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_document(std::make_unique<QTextDocument>())
    , m_display(*m_document)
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
    m_eyeLine = new EyeLineGuide(this);
    m_progress = new ProgressStrip(clock, this);
    m_scrollArea->setOverlays([this] { return overlayRegion(); });

    connect(m_close, &QToolButton::clicked, this, &PrompterView::closeRequested);
    connect(m_scrollArea, &PrompterScrollArea::pressed, this, &PrompterView::startWindowMove);
    connect(m_scrollArea, &PrompterScrollArea::doublePressed, this, &PrompterView::toggleMaximized);
    // Progress follows every change of the offset, whatever moved it; nothing else updates it.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int offset) {
        if (m_keepingOffset) {
            return; // the text moved under the reading position; nobody scrolled
        }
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

    m_settings.watchShared(settings::note, this, [this](const SharedJson& value) { applyNote(value); });
    m_settings.watch(settings::fontSize, this, [this](const Json&) { applyAppearance(); });
    m_settings.watch(settings::fontColor, this, [this](const Json&) { applyAppearance(); });
    m_settings.watch(settings::backgroundColor, this, [this](const Json&) { applyBackground(); });
    m_settings.watch(settings::backgroundAlpha, this, [this](const Json& value) {
        applyBackground();
        m_controlBar->setAlpha(settings::backgroundAlpha.read(value));
    });
    m_settings.watch(settings::speed, this, [this](const Json& value) {
        m_engine->setSpeed(settings::speed.read(value));
        m_controlBar->setSpeed(m_engine->speed());
    });
    m_settings.watch(settings::mirrorHorizontal, this, [this](const Json&) { applyMirroring(); });
    m_settings.watch(settings::mirrorVertical, this, [this](const Json&) { applyMirroring(); });
    m_settings.watch(settings::eyeLine, this, [this](const Json& value) { applyEyeLine(value); });

    m_engine->setSpeed(m_settings.value(settings::speed));
    m_controlBar->setSpeed(m_engine->speed());
    m_controlBar->setAlpha(m_settings.value(settings::backgroundAlpha));
    applyBackground();
    applyMirroring();
    applyEyeLine(m_settings.get(settings::eyeLine));
    NoteRenderStyle style = m_display.style();
    style.fontPixelSize = m_settings.value(settings::fontSize);
    style.textColor = m_settings.value(settings::fontColor);
    m_display.setStyle(style);
    applyNote(m_settings.getShared(settings::note));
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

void PrompterView::applyNote(const SharedJson& value)
{
    // A value built block by block is a doc; asking it anything as a whole Json would put it together.
    const bool empty = !value.blocks()
        && (value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty()));
    // Only the blocks that differ are rendered again; the line at the top of the view stays in place
    // (a wholly different note keeps the offset, as far as its text allows). Playing is untouched.
    const int offset = scrollBar()->value();
    m_scrollArea->holdLayout(true);
    m_lastUpdate = empty ? m_display.show(defaultNoteDocument(), offset)
                         : m_display.showValue(value, emptyDisplayDocument(), offset);
    m_keepingOffset = true;
    const std::optional<QRect> changed = changedArea(offset);
    if (changed) {
        m_scrollArea->releaseLayout(*changed);
    } else {
        m_scrollArea->holdLayout(false);
    }
    m_keepingOffset = false;
    keepOffset(static_cast<int>(std::lround(m_lastUpdate.keptY)), offset);
    if (changed && scrollBar()->value() != offset) {
        m_scrollArea->viewport()->update(); // the text moved under the view after all
    }
}

std::optional<QRect> PrompterView::changedArea(int offset) const
{
    // Only when the text above the view stayed where it was is the rest of the view still right.
    const PrompterDocument::Update& update = m_lastUpdate;
    if (update.full || !update.changed() || std::lround(update.keptY) != offset) {
        return std::nullopt;
    }
    const int height = m_scrollArea->viewport()->height();
    const int top = static_cast<int>(std::floor(update.changedTop)) - offset;
    const int bottom = std::isfinite(update.changedBottom)
        ? static_cast<int>(std::ceil(update.changedBottom)) - offset
        : height;
    return QRect(0, top, m_scrollArea->viewport()->width(), std::max(0, bottom - top));
}

void PrompterView::applyAppearance()
{
    NoteRenderStyle style = m_display.style();
    style.fontPixelSize = m_settings.value(settings::fontSize);
    style.textColor = m_settings.value(settings::fontColor);
    // A new style renders everything again; the offset stays where it was, as far as the text allows.
    const int offset = scrollBar()->value();
    m_scrollArea->holdLayout(true);
    m_display.setStyle(style);
    m_scrollArea->holdLayout(false);
    if (scrollBar()->value() != offset) {
        scrollBar()->setValue(offset); // clamped by the bar to what the new text allows
    }
}

void PrompterView::applyBackground()
{
    m_background = prompterBackground(
        m_settings.get(settings::backgroundColor), m_settings.get(settings::backgroundAlpha));
    m_scrollArea->setBackground(m_background);
}

void PrompterView::applyMirroring()
{
    m_scrollArea->setMirrored(
        m_settings.value(settings::mirrorHorizontal), m_settings.value(settings::mirrorVertical));
}

void PrompterView::applyEyeLine(const Json& value)
{
    m_eyeLine->setFraction(settings::eyeLine.read(value));
}

void PrompterView::keepOffset(int offset, int before)
{
    QScrollBar* bar = scrollBar();
    m_keepingOffset = true;
    bar->setValue(offset); // clamped by the bar to what the new text allows
    m_keepingOffset = false;
    m_scroller->shift(bar->value() - before);
}

PrompterScrollArea::Overlays PrompterView::overlayRegion() const
{
    PrompterScrollArea::Overlays overlays;
    const QWidget* port = m_scrollArea->viewport();
    for (const QWidget* overlay :
        { static_cast<const QWidget*>(m_progress), static_cast<const QWidget*>(m_close),
            static_cast<const QWidget*>(m_eyeLine), static_cast<const QWidget*>(m_controlBar) }) {
        if (overlay->isVisible()) {
            const QRect area(port->mapFrom(this, overlay->pos()), overlay->size());
            overlays.covered += area;
            // The progress strip paints both its colours fully opaque over its whole area.
            if (overlay == m_progress) {
                overlays.opaque += area;
            }
        }
    }
    return overlays;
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
    m_eyeLine->place();
    const QSize closeSize = m_close->sizeHint();
    m_close->setGeometry(width() - 2 - closeSize.width(), 2, closeSize.width(), closeSize.height());
    m_progress->setGeometry(0, 0, width(), ProgressStrip::kHeight);
    m_eyeLine->raise();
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
