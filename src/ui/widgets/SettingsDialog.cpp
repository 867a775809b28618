/*
 * Runs the settings overlay: a card with a navigation column of page entries beside a scroll area
 * that holds one page, built on demand by the injected factory for its name. open() picks the page
 * (an unknown name falls back to "basic"), builds it if needed, shows the overlay and slides the
 * card up. closeDialog() slides the card down. The end of a slide-out hides the overlay and
 * deletes the page. Each frame of the slide computes the card's position from the elapsed time on
 * the injected Clock, and a single-shot timer schedules the next frame. Only the debug entry
 * depends on a setting.
 */
#include "ui/widgets/SettingsDialog.h"

#include "host/Clock.h"
#include "host/SettingsStore.h"
#include "ui/UiSettings.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavro {

namespace {

constexpr int kNavWidth = 200;
// A 16 ms step gives about 60 frames a second. Each frame's position comes from the elapsed time,
// so a late frame does not slow the slide down.
constexpr int kFrameStepMs = 16;

struct PageInfo {
    const char* name;
    const char* label;
};
// The order here sets the order of the navigation entries, of pageNames() and of entryLabels().
constexpr PageInfo kPages[] = {
    { "profile", "个人中心" },
    { "basic", "设置" },
    { "hotkeys", "快捷键" },
    { "about", "关于" },
    { "debug", "调试" },
};

// The cross is drawn at 40 px and shown at the button's 16 px icon size.
QIcon closeIcon(const QColor& color)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(28, 28));
    p.drawLine(QPointF(28, 12), QPointF(12, 28));
    return QIcon(pixmap);
}

} // namespace

SettingsDialog::SettingsDialog(SettingsStore& store, Clock& clock, PageFactories pages, QWidget* host)
    : ModalOverlay(host)
    , m_store(store)
    , m_clock(clock)
    , m_factories(std::move(pages))
    , m_page(QStringLiteral("basic"))
    , m_slideTimer(clock.createTimer())
{
    setObjectName(QStringLiteral("SettingsDialog"));
    // The overlay stays hidden until open() presents it.
    hide();

    m_cardWidget = new QWidget(this);
    m_cardWidget->setObjectName(QStringLiteral("SettingsCard"));
    // The card carries the scheme's palette itself (applyStyles) and paints its background from it.
    m_cardWidget->setAutoFillBackground(true);
    setCard(m_cardWidget);
    auto* row = new QHBoxLayout(m_cardWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_nav = new QWidget(m_cardWidget);
    m_nav->setObjectName(QStringLiteral("SettingsNav"));
    m_nav->setAttribute(Qt::WA_StyledBackground);
    m_nav->setFixedWidth(kNavWidth);
    auto* column = new QVBoxLayout(m_nav);
    column->setContentsMargins(16, 24, 16, 0);
    column->setSpacing(0);
    m_heading = new QLabel(QStringLiteral("设置"), m_nav);
    m_heading->setObjectName(QStringLiteral("SettingsNavHeading"));
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(14);
    headingFont.setWeight(QFont::Medium);
    m_heading->setFont(headingFont);
    column->addWidget(m_heading);
    column->addSpacing(8);
    for (const PageInfo& info : kPages) {
        const QString name = QString::fromLatin1(info.name);
        auto* entry = new QPushButton(QString::fromUtf8(info.label), m_nav);
        entry->setObjectName(QStringLiteral("SettingsNavEntry"));
        entry->setCursor(Qt::PointingHandCursor);
        // TabFocus lets a mouse click leave the focus where it was, while the keyboard can still
        // reach the entries.
        entry->setFocusPolicy(Qt::TabFocus);
        entry->setFlat(true);
        column->addWidget(entry);
        // Entries are looked up by page name. The map's iteration order is not relied on where
        // order matters.
        m_entries[name] = entry;
        connect(entry, &QPushButton::clicked, this, [this, name] { showPage(name); });
    }
    column->addStretch(1);
    row->addWidget(m_nav);

    m_area = new QScrollArea(m_cardWidget);
    m_area->setObjectName(QStringLiteral("SettingsPageArea"));
    m_area->setFrameShape(QFrame::NoFrame);
    // The viewport does not paint its own background, so the card's palette background shows
    // behind the pages.
    m_area->viewport()->setAutoFillBackground(false);
    m_area->setWidgetResizable(true);
    // The pages wrap their texts to fit the area; one that still cannot fit gets a scroll bar rather
    // than being cut off.
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    row->addWidget(m_area, 1);

    m_close = new QToolButton(m_cardWidget);
    m_close->setObjectName(QStringLiteral("SettingsClose"));
    m_close->setAutoRaise(true);
    m_close->setFixedSize(28, 28);
    m_close->setIconSize(QSize(16, 16));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(QStringLiteral("关闭"));
    connect(m_close, &QToolButton::clicked, this, &SettingsDialog::closeDialog);

    connect(this, &ModalOverlay::backdropClicked, this, [this] {
        // A backdrop click during the slide-out is ignored, because m_open is already false by
        // then.
        if (m_open) {
            closeDialog();
        }
    });
    // When the host is resized, the card is re-sized and re-masked, and its position is recomputed
    // for the current slide progress.
    connect(this, &ModalOverlay::hostResized, this, [this] { placeCard(); });

    // The timer is single-shot. slideStep() arms it again for each following frame.
    m_slideTimer->setRepeating(false);
    m_slideTimer->setCallback([this] { slideStep(); });

    // The debug entry is listed only when the setting is exactly true. Null or any other value
    // hides it.
    m_debugListed = m_store.get(settings::debug) == Json(true);
    m_store.watch(settings::debug, this, [this](const Json& value) {
        m_debugListed = value == Json(true);
        updateEntries();
    });
    updateEntries();
    applyStyles();
}

SettingsDialog::~SettingsDialog() = default;

QStringList SettingsDialog::pageNames()
{
    QStringList names;
    for (const PageInfo& info : kPages) {
        names << QString::fromLatin1(info.name);
    }
    return names;
}

QString SettingsDialog::entryLabel(const QString& page)
{
    for (const PageInfo& info : kPages) {
        if (page == QLatin1String(info.name)) {
            return QString::fromUtf8(info.label);
        }
    }
    return {};
}

QRect SettingsDialog::cardRect(const QSize& size)
{
    // For example, an 1200×800 overlay gives a 900×720 card at (150, 40). Any side that goes
    // negative is clamped to 0.
    const int width = std::max(0, std::min(size.width() - 64, 900));
    const int height = std::max(0, std::min(int(size.height() * 0.9), size.height() - 64));
    return { (size.width() - width) / 2, (size.height() - height) / 2, width, height };
}

void SettingsDialog::open(const QString& page)
{
    const bool wasOpen = m_open;
    m_open = true;
    // An unknown name, including an empty one, opens "basic".
    const QString target = pageNames().contains(page) ? page : QStringLiteral("basic");
    // The page is built every time the dialog opens, so it starts fresh. While the dialog is open,
    // it is rebuilt only when the page changes or no page exists, which keeps the state of the
    // shown page.
    if (!wasOpen || target != m_page || !m_pageWidget) {
        m_page = target;
        buildPage();
    }
    updateEntries();
    present();
    if (m_close) {
        // Raised again so the close button stays above the card's other children.
        m_close->raise();
    }
    // This also runs when the dialog is already open. startSlide() decides where the card starts
    // from.
    startSlide(true);
}

void SettingsDialog::closeDialog()
{
    if (!m_open) {
        return;
    }
    m_open = false;
    // "basic" is marked as the current entry once the slide-out ends and updateEntries() runs.
    m_page = QStringLiteral("basic");
    startSlide(false);
}

void SettingsDialog::showPage(const QString& page)
{
    // The call is ignored while closed, for an unknown name, or for the page already shown. In
    // that last case the page keeps its state.
    if (!m_open || !pageNames().contains(page) || page == m_page) {
        return;
    }
    m_page = page;
    buildPage();
    updateEntries();
}

void SettingsDialog::buildPage()
{
    // Leaving a page drops its state with its widget (setWidget deletes the previous one). Made inside
    // the page area, so that the page reads the scheme's palette while it is being built.
    auto* container = new QWidget(m_area->viewport());
    container->setObjectName(QStringLiteral("SettingsPageContainer"));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    const auto it = m_factories.find(m_page);
    // A missing factory, an empty one, or one that returns null gives a blank page.
    QWidget* page = it != m_factories.end() && it->second ? it->second(container) : nullptr;
    if (!page) {
        page = new QWidget(container);
    }
    // A name set by the factory is kept. Otherwise the page gets the "SettingsPage_" prefix plus
    // its page name, for example "SettingsPage_hotkeys".
    page->setObjectName(
        page->objectName().isEmpty() ? QStringLiteral("SettingsPage_") + m_page : page->objectName());
    layout->addWidget(page);
    // The stretch keeps a short page at the top of the area.
    layout->addStretch(1);
    m_area->setWidget(container);
    m_pageWidget = page;
}

void SettingsDialog::updateEntries()
{
    for (const auto& [name, entry] : m_entries) {
        entry->setVisible(name != QLatin1String("debug") || m_debugListed);
        const bool current = name == m_page;
        // unpolish and polish re-apply the style sheet, so the [current="true"] rule follows the
        // property. They run only when the property actually changes.
        if (entry->property("current").toBool() != current) {
            entry->setProperty("current", current);
            entry->style()->unpolish(entry);
            entry->style()->polish(entry);
        }
    }
}

QStringList SettingsDialog::entryLabels() const
{
    QStringList labels;
    // Walking pageNames() gives the table's order. at() always finds the name, because the
    // constructor made one entry per name.
    for (const QString& name : pageNames()) {
        QPushButton* entry = m_entries.at(name);
        // isHidden() is used rather than isVisible(), so entries count as listed even while the
        // dialog itself is hidden.
        if (!entry->isHidden()) {
            labels << entry->text();
        }
    }
    return labels;
}

QString SettingsDialog::currentEntryLabel() const
{
    for (const auto& [name, entry] : m_entries) {
        // When the current page is "debug" while its entry is hidden, no label is returned.
        if (entry->property("current").toBool() && !entry->isHidden()) {
            return entry->text();
        }
    }
    return {};
}

QPushButton* SettingsDialog::entryButton(const QString& page) const
{
    const auto it = m_entries.find(page);
    return it != m_entries.end() ? it->second : nullptr;
}

void SettingsDialog::setColorScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    applyStyles();
}

void SettingsDialog::applyStyles()
{
    const bool dark = m_scheme == ColorScheme::Dark;
    const QString navBackground = dark ? QStringLiteral("#212121") : QStringLiteral("#f5f5f5");
    // The highlight of the current entry is the primary colour in dark mode and light grey
    // otherwise.
    const QString current = dark ? colors::primary.name() : QStringLiteral("#e0e0e0");
    const QString hover = dark ? QStringLiteral("#424242") : QStringLiteral("#e0e0e0");
    const QPalette palette = paletteFor(m_scheme);
    // Style sheets go only on the navigation column and the close button. A style sheet on the dialog
    // or the card would reach the pages, and a widget under a style sheet no longer takes its parent's
    // palette: the pages' text would keep the application's colours whatever the scheme. The card
    // takes the scheme's palette instead (paper = Base), and the pages inherit it.
    QPalette cardPalette = palette;
    // Window is set to Base, so the card's automatic background fill paints the page paper.
    cardPalette.setColor(QPalette::Window, palette.color(QPalette::Base));
    m_cardWidget->setPalette(cardPalette);
    // The arguments fill the placeholders in this order: %1 nav background, %2 current entry, %3
    // hover, %4 text colour.
    m_nav->setStyleSheet(QStringLiteral(
        "#SettingsNav { background: %1; }"
        "#SettingsNavHeading { color: #808080; }"
        "#SettingsNavEntry { font-size: 14px; text-align: left; padding: 0 8px; margin: 4px 0;"
        " min-height: 28px; max-height: 28px; border: none; border-radius: 4px; background: transparent;"
        " color: %4; }"
        "#SettingsNavEntry:hover { background: %3; }"
        "#SettingsNavEntry[current=\"true\"] { background: %2; }")
                             .arg(navBackground, current, hover, palette.color(QPalette::WindowText).name()));
    m_close->setStyleSheet(
        QStringLiteral("#SettingsClose { border: none; border-radius: 14px; background: transparent; }"
                       "#SettingsClose:hover { background: rgba(128,128,128,0.2); }"));
    // The close cross is redrawn in the scheme's text colour on every style change.
    m_close->setIcon(closeIcon(palette.color(QPalette::WindowText)));
}

void SettingsDialog::placeCard()
{
    const QRect target = cardRect(size());
    m_cardWidget->resize(target.size());
    // Rounded corners that also clip the content (the navigation column's background).
    QPainterPath path;
    // The mask clips all children to 4 px rounded corners.
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(target.size())), 4, 4);
    m_cardWidget->setMask(QRegion(path.toFillPolygon().toPolygon()));
    // The close button sits 8 px in from the card's top-right corner.
    m_close->move(target.width() - 8 - m_close->width(), 8);
    m_close->raise();
    // Recomputes the vertical position. When the card is not animating, it goes straight to the
    // end position of the last slide.
    slideStep();
}

void SettingsDialog::startSlide(bool in)
{
    // A slide that starts while the other one runs continues from where the card is.
    const qint64 now = m_clock.monotonicMs();
    if (m_animating) {
        const int fromMs = in ? kCloseMs : kOpenMs;
        const qreal done = std::clamp(qreal(now - m_slideStart) / fromMs, 0.0, 1.0);
        const int toMs = in ? kOpenMs : kCloseMs;
        m_slideStart = now - qint64((1.0 - done) * toMs);
    } else {
        m_slideStart = now;
    }
    m_slidingIn = in;
    m_animating = true;
    // Leads to slideStep(), which places the first frame and arms the timer.
    placeCard();
}

bool SettingsDialog::isAnimating() const
{
    return m_animating;
}

void SettingsDialog::slideStep()
{
    const QRect target = cardRect(size());
    const int duration = m_slidingIn ? kOpenMs : kCloseMs;
    const qint64 elapsed = m_clock.monotonicMs() - m_slideStart;
    // When the card is not animating, t = 1, so it rests at the end of the last direction: in
    // place after sliding in, below the edge after sliding out.
    const qreal t = m_animating ? std::clamp(qreal(elapsed) / duration, 0.0, 1.0) : 1.0;
    // In: decelerating from below the bottom edge; out: accelerating down past it.
    const qreal shown = m_slidingIn ? QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t)
                                    : 1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
    // The card starts and ends at the overlay's bottom edge.
    const int below = height();
    // For example, with a height of 800, a target y of 40 and shown = 0.5, the card sits at 800 −
    // 760 × 0.5 = 420.
    m_cardWidget->move(target.x(), int(std::lround(below + (target.y() - below) * shown)));
    // The backdrop fades with the same eased progress as the card.
    setBackdropLevel(shown);
    if (!m_animating) {
        return;
    }
    if (t < 1.0) {
        // The last frame falls exactly on the end of the slide.
        m_slideTimer->start(std::min<qint64>(kFrameStepMs, duration - elapsed));
        return;
    }
    m_animating = false;
    m_slideTimer->stop();
    if (!m_slidingIn) {
        // At the end of a slide-out the overlay is hidden and the page is deleted, so the next
        // open() builds a fresh page.
        hide();
        // takeWidget() releases the page area's ownership of the container, so it must be deleted
        // here.
        delete m_area->takeWidget();
        updateEntries();
    }
}

} // namespace kavro
