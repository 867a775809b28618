/*
 * Builds the prompter's fixed dark palette and draws its control icons in code. darkPalette fills
 * the active, inactive and disabled colour groups with the same colours, except that window, base
 * and button text turn half-transparent in the disabled group. glyphIcon asks drawGlyph for one
 * pixmap per device pixel ratio and puts each into a QIcon for both the normal and active modes.
 * drawGlyph paints a red cross for Close. For the other glyphs it paints a white disc and then
 * erases the glyph's shape from it, leaving that shape transparent.
 */
#include "prompter/widgets/PrompterStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace kavro::prompter {

QPalette darkPalette()
{
    QPalette palette;
    const QColor background(0x12, 0x12, 0x12);
    const QColor paper(0x1e, 0x1e, 0x1e);
    const QColor text(0xff, 0xff, 0xff);
    const QColor secondaryText(255, 255, 255, 179);
    const QColor disabledText(255, 255, 255, 128);
    // Each group gets the same roles, so an inactive window looks like the active one; only the
    // three text roles change in the disabled group, while BrightText stays fully opaque.
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::Base, paper);
        palette.setColor(group, QPalette::AlternateBase, background);
        palette.setColor(group, QPalette::Button, paper);
        palette.setColor(group, QPalette::WindowText, disabled ? disabledText : text);
        palette.setColor(group, QPalette::Text, disabled ? disabledText : text);
        palette.setColor(group, QPalette::ButtonText, disabled ? disabledText : text);
        palette.setColor(group, QPalette::BrightText, text);
        palette.setColor(group, QPalette::PlaceholderText, secondaryText);
        palette.setColor(group, QPalette::Highlight, kPrimary);
        palette.setColor(group, QPalette::HighlightedText, QColor(0, 0, 0, 222));
        palette.setColor(group, QPalette::Link, kPrimary);
        palette.setColor(group, QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61));
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Light, QColor(0x3a, 0x3a, 0x3a));
        palette.setColor(group, QPalette::Midlight, QColor(0x30, 0x30, 0x30));
        palette.setColor(group, QPalette::Mid, QColor(0x26, 0x26, 0x26));
        palette.setColor(group, QPalette::Dark, QColor(0x10, 0x10, 0x10));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    return palette;
}

namespace {

QPixmap drawGlyph(Glyph glyph, int size, qreal dpr)
{
    // The backing store is size × dpr physical pixels, while setDevicePixelRatio keeps the logical
    // size at `size`: for size 24 and dpr 2 that is a 48×48 pixmap drawn with 24-unit coordinates.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    if (glyph == Glyph::Close) {
        // The pen width scales with the icon, 2.4 units at size 24, and the cross spans 28% to 72%
        // of each side.
        QPen pen(kError, s * 0.1, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(s * 0.28, s * 0.28), QPointF(s * 0.72, s * 0.72));
        p.drawLine(QPointF(s * 0.72, s * 0.28), QPointF(s * 0.28, s * 0.72));
        return pixmap;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The disc leaves an 8% transparent margin on each side, 1.92 units at size 24.
    p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
    // The glyph is cut out of the disc, so whatever is behind the bar shows through it.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::black);
    switch (glyph) {
    case Glyph::Play: {
        QPainterPath triangle;
        triangle.moveTo(s * 0.41, s * 0.31);
        triangle.lineTo(s * 0.70, s * 0.50);
        triangle.lineTo(s * 0.41, s * 0.69);
        triangle.closeSubpath();
        p.drawPath(triangle);
        break;
    }
    case Glyph::Pause:
        p.drawRect(QRectF(s * 0.37, s * 0.32, s * 0.09, s * 0.36));
        p.drawRect(QRectF(s * 0.54, s * 0.32, s * 0.09, s * 0.36));
        break;
    case Glyph::Replay: {
        const QRectF arc(s * 0.32, s * 0.32, s * 0.36, s * 0.36);
        // Under CompositionMode_Clear the pen and brush colours do not matter; only the area they
        // cover is erased.
        QPen pen(Qt::black, s * 0.075, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. The
        // ring starts at 100°, just left of twelve, and sweeps 290° round to 30°, leaving its gap
        // at the upper right.
        p.drawArc(arc, 100 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // The arrowhead sits at the arc's start point. For size 24 the centre is (12, 12) and the
        // radius 4.32, so the tip lands near (11.25, 7.75), and the head points right, towards the
        // gap.
        const qreal a = 100.0 * M_PI / 180.0;
        const QPointF tip(arc.center().x() + std::cos(a) * arc.width() / 2,
            arc.center().y() - std::sin(a) * arc.height() / 2);
        QPainterPath head;
        head.moveTo(tip + QPointF(s * 0.12, 0));
        head.lineTo(tip + QPointF(-s * 0.02, -s * 0.10));
        head.lineTo(tip + QPointF(-s * 0.02, s * 0.10));
        head.closeSubpath();
        p.drawPath(head);
        break;
    }
    // Close already returned above; listing it leaves no enumerator out of the switch.
    case Glyph::Close:
        break;
    }
    return pixmap;
}

} // namespace

QIcon glyphIcon(Glyph glyph, int size)
{
    QIcon icon;
    // The 1× and 2× pixmaps let QIcon pick the sharper one on high-density screens. The same
    // pixmap serves Normal and Active, so hovering does not change the look.
    for (qreal dpr : { 1.0, 2.0 }) {
        const QPixmap pixmap = drawGlyph(glyph, size, dpr);
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Active);
    }
    return icon;
}

} // namespace kavro::prompter
