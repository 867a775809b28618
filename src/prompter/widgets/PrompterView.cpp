#include "prompter/widgets/PrompterView.h"

#include "host/SettingsStore.h"
#include "notes/NoteSettings.h"
#include "prompter/ClockAnimation.h"
#include "prompter/CueNotes.h"
#include "prompter/PlaybackEngine.h"
#include "prompter/PrompterColors.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/ControlBar.h"
#include "prompter/widgets/CountdownOverlay.h"
#include "prompter/widgets/EyeLineGuide.h"
#include "prompter/widgets/ProgressStrip.h"
#include "prompter/widgets/PrompterScrollArea.h"
#include "prompter/widgets/PrompterStyle.h"

#include <QEnterEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>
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
    m_countdown = new CountdownOverlay(clock, this);
    m_speedBubble = new QLabel(this);
    m_speedBubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_speedBubble->setAlignment(Qt::AlignCenter);
    m_speedBubble->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 204); color: #fff; "
                                                "border-radius: 8px; padding: 6px 14px; font-size: 18px; }"));
    m_speedBubble->hide();
    m_speedBubbleTimer = clock.createTimer();
    m_speedBubbleTimer->setCallback([this] {
        m_speedBubble->hide();
        m_scrollArea->viewport()->update(m_speedBubble->geometry());
    });
    m_scrollArea->setOverlays([this] { return overlayRegion(); });
    scrollBar()->installEventFilter(this);

    connect(m_close, &QToolButton::clicked, this, &PrompterView::closeRequested);
    connect(m_scrollArea, &PrompterScrollArea::pressed, this, &PrompterView::startWindowMove);
    connect(m_scrollArea, &PrompterScrollArea::doublePressed, this, &PrompterView::toggleMaximized);
    // Progress follows every change of the offset, whatever moved it; nothing else updates it.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int offset) {
        if (m_keepingOffset) {
            return; // the text moved under the reading position; nobody scrolled
        }
        m_progress->setProgress(scrollProgress(offset, m_scroller->scrollMaximum()));
        updateTimes();
    });
    // A new text or size changes what is left to read.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateTimes(); });
    connect(m_engine.get(), &PlaybackEngine::playingChanged, this, [this](bool playing) {
        if (playing) {
            m_playStartMs = m_clock.monotonicMs();
        } else {
            m_playedMs += m_clock.monotonicMs() - m_playStartMs;
        }
        updateTimes();
        m_controlBar->setPlaying(playing);
        updateControlBar();
        emit playingChanged(playing);
    });
    connect(m_controlBar, &ControlBar::resetClicked, this, &PrompterView::reset);
    connect(m_controlBar, &ControlBar::playClicked, this, &PrompterView::playFromButton);
    connect(m_controlBar, &ControlBar::pauseClicked, this, &PrompterView::pauseFromButton);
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
        updateTimes();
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
    updateTimes();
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
    if (m_countdown->isRunning()) {
        m_countdown->cancel();
        m_controlBar->setPlaying(false);
        return;
    }
    if (m_engine->isPlaying()) {
        m_engine->pause();
        return;
    }
    beginPlaying();
}

void PrompterView::playFromButton()
{
    // The play button starts again from the top once the end was reached.
    if (m_scroller->atEnd()) {
        m_scroller->scrollTo(0, ScrollSurface::Motion::Instant);
    }
    beginPlaying();
}

void PrompterView::pauseFromButton()
{
    if (m_countdown->isRunning()) {
        togglePlay(); // cancels it
        return;
    }
    m_engine->pause();
}

void PrompterView::beginPlaying()
{
    const Json setting = m_settings.get(settings::countdown);
    const bool countdownOn = !(setting.is_boolean() && !setting.get<bool>());
    if (!countdownOn || scrollBar()->value() != 0 || m_scroller->atEnd()) {
        m_engine->setPlaying(true);
        return;
    }
    // The pause button cancels the count, as it would stop playback.
    m_controlBar->setPlaying(true);
    m_countdown->start([this] { m_engine->setPlaying(true); });
}

void PrompterView::reset()
{
    if (m_countdown->isRunning()) {
        m_countdown->cancel();
        m_controlBar->setPlaying(false);
    }
    m_engine->reset();
    m_playedMs = 0;
    updateTimes();
}

qint64 PrompterView::playedMs() const
{
    return m_playedMs + (m_engine->isPlaying() ? m_clock.monotonicMs() - m_playStartMs : 0);
}

void PrompterView::updateTimes()
{
    const qint64 left = qint64(m_scroller->scrollMaximum() - scrollBar()->value());
    m_controlBar->setTimes(
        playedMs(), qMax<qint64>(0, left) * PlaybackEngine::timerIntervalForSpeed(m_engine->speed()));
}

void PrompterView::forward()
{
    m_engine->forward();
}

void PrompterView::backward()
{
    m_engine->backward();
}

void PrompterView::faster()
{
    stepSpeed(kSpeedStep);
}

void PrompterView::slower()
{
    stepSpeed(-kSpeedStep);
}

void PrompterView::stepSpeed(int hundredths)
{
    // In hundredths, as the slider writes it: 0.6 + 0.02 is stored as 0.62, not 0.6199999.
    const int now = static_cast<int>(std::lround(m_engine->speed() * 100));
    const int next = std::clamp(now + hundredths, 1, 100);
    if (next != now) {
        m_settings.set(settings::speed, next / 100.0);
    }
    m_speedBubble->setText(QStringLiteral("播放速度 %1").arg(QString::number(next / 100.0, 'f', 2)));
    m_speedBubble->adjustSize();
    m_speedBubble->move((width() - m_speedBubble->width()) / 2, ProgressStrip::kHeight + 24);
    m_speedBubble->show();
    m_speedBubble->raise();
    m_speedBubbleTimer->start(kSpeedBubbleMs);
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
    applyLeading(); // a full render starts from a cleared document
    // A cue made smaller changes its block's height: the text after it moved, so all is painted again.
    const bool cuesMarked = markCues() > 0;
    m_keepingOffset = true;
    const std::optional<QRect> changed = cuesMarked ? std::nullopt : changedArea(offset);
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
    applyLeading();
    CueNotes::mark(*m_document);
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
    m_scrollArea->setTrailingHeight(trailingHeight());
    applyLeading();
}

int PrompterView::markCues()
{
    const PrompterDocument::Update& update = m_lastUpdate;
    if (update.full) {
        return CueNotes::mark(*m_document);
    }
    if (update.newCount == 0) {
        return 0;
    }
    // The text blocks of the re-rendered run of top-level blocks.
    const std::vector<int> start { update.from };
    const std::vector<int> end { update.from + update.newCount };
    const NoteRenderer& renderer = m_display.renderer();
    const int first = renderer.lowerBoundBlock(start);
    const int last = renderer.lowerBoundBlock(end) - 1;
    return first <= last ? CueNotes::mark(*m_document, first, last) : 0;
}

void PrompterView::setTopInset(int pixels)
{
    m_topInset = qMax(0, pixels);
    applyLeading();
}

int PrompterView::leadingSpace() const
{
    constexpr int kMargin = 8;
    if (m_scrollArea->mirroredVertically()) {
        return kMargin + m_controlBar->height();
    }
    return kMargin + m_topInset;
}

void PrompterView::applyLeading()
{
    // The document's own top margin: offsets, hits and the per-block updates all stay in document
    // coordinates, the text simply starts lower.
    QTextFrame* root = m_document->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const int leading = leadingSpace();
    if (format.topMargin() != leading) {
        format.setTopMargin(leading);
        root->setFrameFormat(format);
    }
}

void PrompterView::applyEyeLine(const Json& value)
{
    m_eyeLine->setFraction(settings::eyeLine.read(value));
    m_scrollArea->setTrailingHeight(trailingHeight());
}

int PrompterView::trailingHeight() const
{
    // The end of the text stops at the reading line: the middle, or the eye-line guide when it is on
    // (vertically mirrored the text ends towards the top, so the guide's distance from the top).
    const std::optional<double> guide = m_eyeLine->fraction();
    if (!guide) {
        return height() / 2;
    }
    const double below = m_scrollArea->mirroredVertically() ? *guide : 1.0 - *guide;
    return static_cast<int>(std::lround(below * height()));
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
            static_cast<const QWidget*>(m_eyeLine), static_cast<const QWidget*>(m_controlBar),
            static_cast<const QWidget*>(m_speedBubble), static_cast<const QWidget*>(m_countdown) }) {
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
    m_scrollArea->setTrailingHeight(trailingHeight());
    m_controlBar->place();
    m_countdown->place();
    applyLeading(); // the bar's height may have changed with the width
    m_eyeLine->place();
    // Beside the scroll bar while it shows, never over it: each would hide the other's top.
    const QSize closeSize = m_close->sizeHint();
    const QScrollBar* bar = scrollBar();
    const int barWidth = bar->isVisibleTo(this) ? bar->width() : 0;
    m_close->setGeometry(
        width() - 2 - barWidth - closeSize.width(), 2, closeSize.width(), closeSize.height());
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

bool PrompterView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scrollBar()
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide
            || event->type() == QEvent::Resize)) {
        layoutOverlays();
    }
    return QWidget::eventFilter(watched, event);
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
