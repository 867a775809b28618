/*
 * Edits one colour held as RGB with alpha in m_color, alongside floating-point hue, saturation and
 * value that only place the pointers. The saturation field, hue and alpha bars, hex and number
 * entries, draggable labels and preset squares each change m_color and then call changed() with
 * the widget they came from. changed() rewrites every entry except that source, repaints the
 * parts, emits colorChanged and pokes the completion delay, whose callback emits colorCompleted
 * with the colour current then.
 */
#include "ui/widgets/ColorPicker.h"

#include "ui/CompletionDelay.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace kavro {

const std::array<QColor, 15> ColorPicker::kPresets { QColor(0xD0, 0x02, 0x1B), QColor(0xF5, 0xA6, 0x23),
    QColor(0xF8, 0xE7, 0x1C), QColor(0x8B, 0x57, 0x2A), QColor(0x7E, 0xD3, 0x21), QColor(0x41, 0x75, 0x05),
    QColor(0xBD, 0x10, 0xE0), QColor(0x90, 0x13, 0xFE), QColor(0x4A, 0x90, 0xE2), QColor(0x50, 0xE3, 0xC2),
    QColor(0xB8, 0xE9, 0x86), QColor(0x00, 0x00, 0x00), QColor(0x4A, 0x4A, 0x4A), QColor(0x9B, 0x9B, 0x9B),
    QColor(0xFF, 0xFF, 0xFF) };

namespace {

constexpr int kPadding = 10;
// The width left inside both paddings; the saturation field and the entry row use exactly this.
constexpr int kInner = ColorPicker::kWidth - 2 * kPadding;
// The entry row: the hex field holds six digits, the others up to three; together they fill the row.
constexpr int kFieldSpacing = 5;
constexpr int kHexFieldWidth = 52;
// Five fields have four gaps between them; the four number fields share equally what the hex field
// and the gaps leave.
constexpr int kNumberFieldWidth = (kInner - kHexFieldWidth - 4 * kFieldSpacing) / 4;

// A checkerboard of 4 px squares for showing transparency. Each 4 px row starts 0 or 4 px in,
// alternating, and steps 8 px, so grey squares alternate with the white ground; the clip trims
// squares at the edges.
void paintChecks(QPainter& p, const QRect& rect)
{
    p.save();
    p.setClipRect(rect);
    p.fillRect(rect, Qt::white);
    for (int y = rect.top(); y < rect.bottom(); y += 4) {
        for (int x = rect.left() + ((y - rect.top()) / 4 % 2) * 4; x < rect.right(); x += 8) {
            p.fillRect(QRect(x, y, 4, 4), QColor(0xcc, 0xcc, 0xcc));
        }
    }
    p.restore();
}

void paintBarPointer(QPainter& p, const QRect& rect, double position)
{
    // Maps 0..1 onto left..(width − 4), so the 4 px pointer stays inside the bar; for example,
    // width 104 and position 0.5 gives left + 50.
    const int x = rect.left() + int(std::lround(position * (rect.width() - 4)));
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(x - 0.5, rect.top() - 1.5, 4, rect.height() + 3), 1, 1);
}

double fraction(int position, int extent)
{
    // Clamped, so dragging past an edge still gives 0 or 1; a zero or negative extent gives 0
    // instead of dividing by it.
    return extent <= 0 ? 0.0 : std::clamp(double(position) / extent, 0.0, 1.0);
}

// A part of the picker that the mouse points into.
class PickerPart : public QWidget {
public:
    explicit PickerPart(ColorPicker* picker)
        : QWidget(picker)
        , m_picker(picker)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void setSV(double s, double v) { m_picker->setSaturationValue(s, v); }
    void setHue(double h) { m_picker->setHueFromBar(h); }
    void setAlpha(double a) { m_picker->setAlphaFromBar(a); }
    void choose(const QColor& c) { m_picker->chooseColor(c); }
    const ColorPicker& picker() const { return *m_picker; }
    double sat() const { return m_picker->saturation(); }
    double val() const { return m_picker->brightness(); }
    double alpha() const { return m_picker->color().alphaF(); }

    // A press takes effect at once; moves count only while the left button is held.
    void mousePressEvent(QMouseEvent* event) override { pointAt(event->position().toPoint()); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton) {
            pointAt(event->position().toPoint());
        }
    }
    virtual void pointAt(const QPoint&) { }

private:
    ColorPicker* m_picker;
};

class SaturationField final : public PickerPart {
public:
    using PickerPart::PickerPart;

protected:
    void pointAt(const QPoint& at) override
    {
        // x gives saturation from the left; y is inverted so the top is full value, e.g. a point
        // at half width and a quarter height gives s 0.5, v 0.75.
        setSV(fraction(at.x(), width()), 1.0 - fraction(at.y(), height()));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Pure hue, then white fading out to the right, then black rising to the bottom; the ring
        // uses the same mapping as pointAt.
        p.fillRect(rect(), QColor::fromHsv(picker().hue(), 255, 255));
        QLinearGradient white(0, 0, width(), 0);
        white.setColorAt(0, Qt::white);
        white.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(rect(), white);
        QLinearGradient black(0, 0, 0, height());
        black.setColorAt(0, QColor(0, 0, 0, 0));
        black.setColorAt(1, Qt::black);
        p.fillRect(rect(), black);
        const QPointF at(sat() * width(), (1.0 - val()) * height());
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1.5));
        p.drawEllipse(at, 4, 4);
        p.setPen(QPen(QColor(0, 0, 0, 80), 1));
        p.drawEllipse(at, 5, 5);
    }
};

class HueBar final : public PickerPart {
public:
    using PickerPart::PickerPart;

protected:
    void pointAt(const QPoint& at) override { setHue(std::min(0.9999, fraction(at.x(), width()))); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient spectrum(0, 0, width(), 0);
        for (int i = 0; i <= 6; ++i) {
            // Seven stops 60° apart; (6 × 60) % 360 is 0, so both ends are red.
            spectrum.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
        }
        p.fillRect(rect(), spectrum);
        paintBarPointer(p, rect(), picker().hue() / 360.0);
    }
};

class AlphaBar final : public PickerPart {
public:
    using PickerPart::PickerPart;

protected:
    void pointAt(const QPoint& at) override { setAlpha(fraction(at.x(), width())); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintChecks(p, rect());
        // The ramp runs from the current colour fully transparent to fully opaque over the checks.
        QColor opaque = picker().color();
        opaque.setAlpha(255);
        QColor clear = opaque;
        clear.setAlpha(0);
        QLinearGradient ramp(0, 0, width(), 0);
        ramp.setColorAt(0, clear);
        ramp.setColorAt(1, opaque);
        p.fillRect(rect(), ramp);
        paintBarPointer(p, rect(), alpha());
    }
};

class Swatch final : public PickerPart {
public:
    using PickerPart::PickerPart;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintChecks(p, rect());
        // Painted over the checks so a partly transparent colour shows as such.
        p.fillRect(rect(), picker().color());
        p.setPen(QColor(0, 0, 0, 40));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

class Preset final : public PickerPart {
public:
    Preset(ColorPicker* picker, const QColor& color)
        : PickerPart(picker)
        , m_color(color)
    {
        setFixedSize(16, 16);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only a left press chooses; moving over presets never does.
        if (event->button() == Qt::LeftButton) {
            choose(m_color);
        }
    }
    void mouseMoveEvent(QMouseEvent*) override { }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0, 0, 0, 40));
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }

private:
    QColor m_color;
};

// A field's label: dragging it sideways changes the field's value by one per pixel.
class DragLabel final : public QLabel {
public:
    DragLabel(const QString& text, QWidget* parent, std::function<void(int)> dragged)
        : QLabel(text, parent)
        , m_dragged(std::move(dragged))
    {
        setAlignment(Qt::AlignCenter);
        // The hex label gets an empty function and keeps the normal cursor.
        if (m_dragged) {
            setCursor(Qt::SizeHorCursor);
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The start of a drag, so the first move is measured from the press point.
        m_lastX = int(event->position().x());
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || !m_dragged) {
            return;
        }
        const int x = int(event->position().x());
        // Passes the pixel delta and moves the reference, so no pixel is counted twice: x from 100
        // to 103 sends +3.
        if (x != m_lastX) {
            m_dragged(x - m_lastX);
            m_lastX = x;
        }
    }

private:
    std::function<void(int)> m_dragged;
    int m_lastX = 0;
};

} // namespace

ColorPicker::ColorPicker(Clock& clock, const QColor& start, QWidget* parent)
    : QWidget(parent)
    , m_delay(
          std::make_unique<CompletionDelay>(clock, kCompletionMs, [this] { emit colorCompleted(color()); }))
{
    setObjectName(QStringLiteral("ColorPicker"));
    setFixedWidth(kWidth);
    // The card is white in either colour scheme.
    QPalette light = palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    light.setColor(QPalette::Text, QColor(0x33, 0x33, 0x33));
    setPalette(light);

    // Sets the colour before any part exists; the entries are filled only by showValues(nullptr)
    // at the end, once they all exist.
    takeColor(start, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(8);

    m_field = new SaturationField(this);
    // Four units high for three wide.
    m_field->setFixedSize(kInner, kInner * 4 / 3);
    layout->addWidget(m_field);

    auto* bars = new QHBoxLayout;
    bars->setSpacing(4);
    auto* barColumn = new QVBoxLayout;
    barColumn->setSpacing(4);
    m_hueBar = new HueBar(this);
    m_alphaBar = new AlphaBar(this);
    for (QWidget* bar : { m_hueBar, m_alphaBar }) {
        bar->setFixedHeight(10);
        barColumn->addWidget(bar);
    }
    bars->addLayout(barColumn, 1);
    m_swatch = new Swatch(this);
    m_swatch->setFixedSize(24, 24);
    bars->addWidget(m_swatch);
    layout->addLayout(bars);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(kFieldSpacing);
    fields->setVerticalSpacing(2);
    const std::array<const char*, 5> names { "Hex", "R", "G", "B", "A" };
    QFont small = font();
    small.setPixelSize(11);
    for (int i = 0; i < 5; ++i) {
        const Field field = Field(i);
        auto* entry = new QLineEdit(this);
        entry->setFont(small);
        entry->setAlignment(Qt::AlignCenter);
        entry->setStyleSheet(
            QStringLiteral("QLineEdit { border: 1px solid #ccc; border-radius: 2px; padding: 2px 0;"
                           " background: white; color: #333; }"));
        // Seven characters leave room for a leading '#' before six digits.
        entry->setMaxLength(field == Hex ? 7 : 3);
        // Fixed widths: left to their size hints, the number fields took width the six hex digits need.
        entry->setFixedWidth(field == Hex ? kHexFieldWidth : kNumberFieldWidth);
        m_entries[i] = entry;
        std::function<void(int)> onDrag;
        if (field != Hex) {
            // Only the R, G, B and A labels drag; Hex gets no handler.
            onDrag = [this, field](int steps) { labelDragged(field, steps); };
        }
        auto* label = new DragLabel(QString::fromLatin1(names[i]), this, onDrag);
        label->setFont(small);
        m_labels[i] = label;
        fields->addWidget(entry, 0, i);
        fields->addWidget(label, 1, i);
        connect(entry, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { entryEdited(field, text); });
    }
    layout->addLayout(fields);

    auto* presets = new QGridLayout;
    presets->setSpacing(10);
    for (int i = 0; i < int(kPresets.size()); ++i) {
        m_presets[i] = new Preset(this, kPresets[i]);
        m_presets[i]->setToolTip(kPresets[i].name(QColor::HexRgb).toUpper());
        // Seven per row: the 15 presets fill rows 0 and 1, and the last one sits alone at row 2,
        // column 0. The stretch column keeps them packed left.
        presets->addWidget(m_presets[i], i / 7, i % 7);
    }
    presets->setColumnStretch(7, 1);
    layout->addLayout(presets);

    showValues(nullptr);
}

ColorPicker::~ColorPicker() = default;

QColor ColorPicker::color() const
{
    return m_color;
}

void ColorPicker::chooseColor(const QColor& chosen)
{
    // A preset brings its own alpha, and no entry is spared from being rewritten.
    takeColor(chosen, true);
    changed(nullptr);
}

// With withAlpha false, the current alpha is kept; the entry edits use this. Qt reports hue −1 for
// greys, so m_hue is kept then.
void ColorPicker::takeColor(const QColor& rgb, bool withAlpha)
{
    // Floating-point HSV so that a colour taken and given back is the same colour.
    // The red, green and blue given are kept exactly; hue, saturation and value only place the
    // pointers (and the hue stays where it was for a grey).
    const qreal alpha = withAlpha ? rgb.alphaF() : m_color.alphaF();
    m_color = rgb.toRgb();
    m_color.setAlphaF(alpha);
    const QColor hsv = m_color.toHsv();
    if (hsv.hsvHueF() >= 0) {
        m_hue = hsv.hsvHueF();
    }
    m_sat = hsv.hsvSaturationF();
    m_val = hsv.valueF();
}

void ColorPicker::setSaturationValue(double s, double v)
{
    m_sat = s;
    m_val = v;
    // Rebuilt from the stored hue and the new position, keeping the current alpha.
    m_color = QColor::fromHsvF(m_hue, m_sat, m_val, m_color.alphaF()).toRgb();
    changed(m_field);
}

void ColorPicker::setHueFromBar(double hue)
{
    m_hue = std::clamp(hue, 0.0, 1.0);
    m_color = QColor::fromHsvF(m_hue, m_sat, m_val, m_color.alphaF()).toRgb();
    changed(m_hueBar);
}

void ColorPicker::setAlphaFromBar(double alpha)
{
    m_color.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    changed(m_alphaBar);
}

void ColorPicker::entryEdited(Field field, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (field == Hex) {
        // Three or six hex digits, '#' optional; anything else, such as a half-typed value,
        // changes nothing. "f80" is read by QColor as #ff8800.
        static const QRegularExpression hex(QStringLiteral("^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$"));
        const auto match = hex.match(trimmed);
        if (!match.hasMatch()) {
            return;
        }
        // Hex carries no alpha, so the current alpha stays.
        takeColor(QColor(QLatin1Char('#') + match.captured(1)), false);
        changed(m_entries[field]);
        return;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    if (!ok) {
        return;
    }
    if (field == Alpha) {
        // A is a percentage: 50 gives alpha 0.5, 150 is clamped to 1.0, while the field keeps the
        // text as typed.
        m_color.setAlphaF(std::clamp(value, 0, 100) / 100.0);
        changed(m_entries[field]);
        return;
    }
    QColor rgb = color();
    // Out-of-range input is clamped, e.g. 300 becomes 255; the field still shows 300 since it is
    // the source.
    const int byte = std::clamp(value, 0, 255);
    if (field == Red) {
        rgb.setRed(byte);
    } else if (field == Green) {
        rgb.setGreen(byte);
    } else {
        rgb.setBlue(byte);
    }
    takeColor(rgb, false);
    changed(m_entries[field]);
}

void ColorPicker::labelDragged(Field field, int steps)
{
    const QColor rgb = color();
    int value = 0;
    switch (field) {
    case Red:
        value = rgb.red();
        break;
    case Green:
        value = rgb.green();
        break;
    case Blue:
        value = rgb.blue();
        break;
    case Alpha:
        // Alpha is read back as a rounded percent to match the A field.
        value = int(std::lround(m_color.alphaF() * 100));
        break;
    case Hex:
        return;
    }
    const int limit = field == Alpha ? 100 : 255;
    const int next = std::clamp(value + steps, 0, limit);
    // Nothing happens at a limit. entryEdited treats the entry as the source and leaves its text
    // alone, hence the explicit setText after it.
    if (next != value) {
        entryEdited(field, QString::number(next));
        m_entries[field]->setText(QString::number(next));
    }
}

void ColorPicker::changed(QWidget* source)
{
    showValues(source);
    // Emitted on every change, even mid-drag; only the delayed callback emits colorCompleted.
    emit colorChanged(color());
    m_delay->poke();
}

void ColorPicker::showValues(QWidget* source)
{
    const QColor rgb = color();
    // Hex without '#' in upper case; alpha as a rounded percent, e.g. 0.504 shows 50.
    const std::array<QString, 5> texts { rgb.name(QColor::HexRgb).mid(1).toUpper(),
        QString::number(rgb.red()), QString::number(rgb.green()), QString::number(rgb.blue()),
        QString::number(std::lround(m_color.alphaF() * 100)) };
    for (int i = 0; i < 5; ++i) {
        // The field being typed in keeps the text as typed.
        if (m_entries[i] != source && m_entries[i]->text() != texts[i]) {
            m_entries[i]->setText(texts[i]);
        }
    }
    for (QWidget* part : { m_field, m_hueBar, m_alphaBar, m_swatch }) {
        part->update();
    }
}

void ColorPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A white card with 4 px corners, drawn on the widget itself regardless of the palette.
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

} // namespace kavro
