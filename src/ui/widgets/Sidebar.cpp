/*
 * A 48 px side bar that paints its own background and holds three buttons at its foot: the avatar,
 * help and settings. Each icon is drawn on a transparent 56 px canvas and shown at 28 px.
 * updateIcons redraws all three icons whenever the scheme or the loaded picture changes.
 * setUserInfo reads the nickname and avatar address from JSON and fetches a new picture only when
 * the address changes. The network manager and avatar loader are created on the first fetch and
 * reused after that. An event filter on the buttons places their tooltips to the right.
 */
#include "ui/widgets/Sidebar.h"

#include "account/widgets/AvatarLoader.h"

#include <QEvent>
#include <QHelpEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace kavro {

namespace {
constexpr int kWidth = 48;
constexpr int kButton = 44;
constexpr int kAvatar = 28;
constexpr int kIconPx = 56; // drawn at 2x for sharpness, shown at 28 px

// A transparent canvas keeps the area outside each round icon see-through.
QPixmap canvas()
{
    QPixmap pixmap(kIconPx, kIconPx);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// On the 56 px canvas the head is a 20 px circle centred across the width (0.32 + 0.18 = 0.5). The
// body ellipse runs from 0.58 to 1.28 of the height, past the bottom edge, so the circular clip
// cuts it into shoulders.
QPixmap genericFigure(const QColor& background, const QColor& figure)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, kIconPx, kIconPx));
    p.setClipPath(clip);
    p.fillRect(pixmap.rect(), background);
    p.setBrush(figure);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(kIconPx * 0.32, kIconPx * 0.16, kIconPx * 0.36, kIconPx * 0.36));
    p.drawEllipse(QRectF(kIconPx * 0.12, kIconPx * 0.58, kIconPx * 0.76, kIconPx * 0.7));
    return pixmap;
}

// The clip makes any picture round, whatever its shape.
QPixmap circular(const QPixmap& picture)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, kIconPx, kIconPx));
    p.setClipPath(clip);
    p.drawPixmap(pixmap.rect(),
        picture.scaled(kIconPx, kIconPx, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return pixmap;
}

QPixmap helpIcon(const QColor& color)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4));
    // The ring is inset 6 px, so the 4 px pen stays inside the canvas.
    p.drawEllipse(QRectF(6, 6, kIconPx - 12, kIconPx - 12));
    QFont f;
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 0, kIconPx, kIconPx), Qt::AlignCenter, QStringLiteral("?"));
    return pixmap;
}

// Sixteen segments alternate between radius 24 (a tooth) and 18 (a gap), each spanning π/8, so
// there are eight teeth. The lines joining consecutive segments form the radial sides of the
// teeth.
QPixmap gearIcon(const QColor& color)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(kIconPx / 2.0, kIconPx / 2.0);
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double r1 = i % 2 == 0 ? 24 : 18;
        // For i = 0 the segment runs from -11.25° to +11.25°, so the first tooth is centred on the
        // positive x axis.
        const double a0 = (i - 0.5) * M_PI / teeth;
        const double a1 = (i + 0.5) * M_PI / teeth;
        const QPointF from(r1 * std::cos(a0), r1 * std::sin(a0));
        const QPointF to(r1 * std::cos(a1), r1 * std::sin(a1));
        if (i == 0) {
            gear.moveTo(from);
        } else {
            gear.lineTo(from);
        }
        gear.lineTo(to);
    }
    gear.closeSubpath();
    // The outer radius of 24 plus half the pen width comes to 26 px, inside the 28 px half-width
    // of the canvas.
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(gear);
    p.drawEllipse(QPointF(0, 0), 8, 8);
    return pixmap;
}

QToolButton* makeButton(QWidget* parent, const QString& tooltip)
{
    auto* button = new QToolButton(parent);
    // A 44 px button around a 28 px icon. The tooltip also serves as the accessible name, so the
    // avatar starts with neither.
    button->setFixedSize(kButton, kButton);
    button->setIconSize(QSize(kAvatar, kAvatar));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}
} // namespace

Sidebar::Sidebar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Sidebar"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    // The 1 px right margin keeps the buttons clear of the border line drawn by paintEvent.
    layout->setContentsMargins(0, 8, 1, 8);
    layout->setSpacing(0);
    // The stretch comes first and pushes all three buttons to the bottom of the bar.
    layout->addStretch(1);
    m_avatar = makeButton(this, QString());
    m_help = makeButton(this, QStringLiteral("帮助"));
    m_settings = makeButton(this, QStringLiteral("设置"));
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(m_help, 0, Qt::AlignHCenter);
    layout->addWidget(m_settings, 0, Qt::AlignHCenter);
    for (QToolButton* button : { m_avatar, m_help, m_settings }) {
        // Filtering each button lets eventFilter take over where its tooltip appears.
        button->installEventFilter(this);
    }
    connect(m_avatar, &QToolButton::clicked, this, &Sidebar::avatarClicked);
    connect(m_help, &QToolButton::clicked, this, &Sidebar::helpClicked);
    connect(m_settings, &QToolButton::clicked, this, &Sidebar::settingsClicked);
    setColorScheme(ColorScheme::Light);
}

Sidebar::~Sidebar() = default;

void Sidebar::setColorScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    // The colours are drawn into the icon pixmaps, so a scheme change has to redraw them; update()
    // repaints the background.
    updateIcons();
    update();
}

void Sidebar::paintEvent(QPaintEvent*)
{
    // Painted rather than styled: a style sheet set twice before the widget is first shown (light by
    // the layout's constructor, then the view's dark scheme) kept the first one's background, so a
    // program started in the dark scheme showed a light sidebar.
    const bool dark = m_scheme == ColorScheme::Dark;
    QPainter p(this);
    p.fillRect(rect(), dark ? QColor(0x21, 0x21, 0x21) : QColor(0xf5, 0xf5, 0xf5));
    p.fillRect(
        QRect(width() - 1, 0, 1, height()), dark ? QColor(0x42, 0x42, 0x42) : QColor(0xe0, 0xe0, 0xe0));
}

void Sidebar::updateIcons()
{
    const bool dark = m_scheme == ColorScheme::Dark;
    const QColor line = dark ? QColor(0xe0, 0xe0, 0xe0) : QColor(0x61, 0x61, 0x61);
    m_avatar->setIcon(m_picture.isNull()
            ? QIcon(genericFigure(dark ? QColor(0x61, 0x61, 0x61) : QColor(0xbd, 0xbd, 0xbd),
                dark ? QColor(0xe0, 0xe0, 0xe0) : QColor(Qt::white)))
            : QIcon(circular(m_picture)));
    m_help->setIcon(QIcon(helpIcon(line)));
    m_settings->setIcon(QIcon(gearIcon(line)));
}

void Sidebar::setUserInfo(const Json& user)
{
    QString nickname;
    QString avatarUrl;
    // If the user is not an object, or a field is missing or not a string, the nickname and
    // address stay empty.
    if (user.is_object()) {
        if (const auto it = user.find("nickname"); it != user.end() && it->is_string()) {
            nickname = QString::fromStdString(it->get<std::string>());
        }
        if (const auto it = user.find("avatar_url"); it != user.end() && it->is_string()) {
            avatarUrl = QString::fromStdString(it->get<std::string>());
        }
    }
    // No tooltip for an empty nickname; a nickname that looks like markup is escaped, so the tooltip
    // shows the server's text as it is.
    m_avatar->setToolTip(Qt::mightBeRichText(nickname)
            ? QStringLiteral("<p style='white-space:pre'>%1</p>").arg(nickname.toHtmlEscaped())
            : nickname);
    // The same address keeps the picture already loaded. A new address, including an empty one,
    // first shows the generic figure and only then starts the fetch.
    if (avatarUrl != m_avatarUrl) {
        m_avatarUrl = avatarUrl;
        m_picture = QPixmap();
        updateIcons();
        loadAvatar(avatarUrl);
    }
}

void Sidebar::loadAvatar(const QString& url)
{
    // The same loader as the personal center's: web addresses only, at most 5 MB.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
    }
    if (!m_avatarLoader) {
        m_avatarLoader = new AvatarLoader(m_network, this);
        connect(m_avatarLoader, &AvatarLoader::finished, this, [this](const QImage& picture) {
            // A null image is ignored, so a failed fetch leaves the generic figure in place.
            if (!picture.isNull()) {
                m_picture = QPixmap::fromImage(picture);
                updateIcons();
            }
        });
    }
    m_avatarLoader->load(url); // not a web address: nothing is loaded and the generic figure stays
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event)
{
    // Tooltips stand to the right of the buttons.
    if (event->type() == QEvent::ToolTip) {
        auto* button = qobject_cast<QToolButton*>(watched);
        // Events for any other watched object go on to the base class.
        if (button) {
            if (button->toolTip().isEmpty()) {
                QToolTip::hideText();
            } else {
                // The tooltip is placed 6 px right of the button, roughly at its vertical middle.
                QToolTip::showText(
                    button->mapToGlobal(QPoint(button->width() + 6, button->height() / 2 - 10)),
                    button->toolTip(), button);
            }
            // Returning true stops Qt from showing its own tooltip at the cursor, and an empty
            // tooltip hides any tooltip that is showing.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kavro
