/*
 * Builds the shortcut page: a heading row, then one row per member of kMembers, each with a label,
 * a chip holding the stored accelerator, a delete mark, a refused-key mark and a pencil. The page
 * keeps no copy of the bindings. showBindings fills every row from the value it is given, and
 * showTaken re-reads "hotkeys" and "hotkeysTaken" from the store. Every edit goes through
 * storeMember as a store update, and the rows are refilled only from the constructor and the
 * store's watch callbacks. At most one ShortcutRecorder is open at a time, held by a QPointer that
 * empties itself once the recorder deletes itself.
 */
#include "prompter/widgets/ShortcutSettingsPage.h"

#include "host/SettingsStore.h"
#include "host/widgets/InterfaceFonts.h"
#include "prompter/PrompterSettings.h"
#include "prompter/PrompterShortcuts.h"
#include "prompter/widgets/ShortcutRecorder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavro {

// Index i of kMembers, kLabels and m_rows describes one row, so the three arrays must keep the
// same order.
const std::array<const char*, ShortcutSettingsPage::kRows> ShortcutSettingsPage::kMembers { "play", "reset",
    "forward", "backward", "faster", "slower" };

namespace {

const std::array<const char*, ShortcutSettingsPage::kRows> kLabels { "暂停/播放", "复位", "快进", "回退",
    "加速", "减速" };

// A chip's text: the whole accelerator where the row has room, elided ("ctrl + alt…") where a narrow
// window leaves it less, so the chip and the pencil stay inside the page. text() stays the whole text,
// and so does the tooltip.
class ChipText final : public QLabel {
public:
    using QLabel::QLabel;

    // The layout may shrink the chip's text to the width of "ctrl…" but no further; the height
    // stays the label's own.
    QSize minimumSizeHint() const override
    {
        return { fontMetrics().horizontalAdvance(QStringLiteral("ctrl…")),
            QLabel::minimumSizeHint().height() };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        // Elision is recomputed from the whole text() on every paint, so a window made wider again
        // shows more of it without any update call.
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
            fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// An outlined pencil, drawn at twice the shown size.
QIcon pencilIcon(const QColor& color)
{
    // Drawn around the centre of a 40×40 pixmap and rotated 45°, so the pencil lies diagonally.
    // The 20×20 icon size set in the constructor halves it.
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.translate(20, 20);
    p.rotate(45);
    QPainterPath body;
    body.addRect(QRectF(-5, -15, 10, 24));
    p.drawPath(body);
    p.drawLine(QPointF(-5, -9), QPointF(5, -9));
    QPainterPath tip;
    tip.moveTo(-5, 9);
    tip.lineTo(0, 16);
    tip.lineTo(5, 9);
    p.drawPath(tip);
    return QIcon(pixmap);
}

// The chip's delete mark: a filled circle with a cross cut out.
QIcon deleteIcon(const QColor& color)
{
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(2, 2, 32, 32));
    // Clear mode turns every pixel the cross strokes touch transparent, whatever the pen colour,
    // cutting the cross as a hole through the disc.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::transparent, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(24, 24));
    p.drawLine(QPointF(24, 12), QPointF(12, 24));
    return QIcon(pixmap);
}

// Gives an empty text for a non-object value, a missing member or a member that is not a string;
// callers show empty as "未设置" and never mark it taken.
QString memberText(const Json& bindings, const char* member)
{
    // The speed keys came later: an object stored before them has them at their defaults.
    const std::string name(member);
    if (name == "faster" || name == "slower") {
        const HotkeyBindings read = HotkeyBindings::fromJson(bindings);
        return name == "faster" ? read.faster : read.slower;
    }
    if (!bindings.is_object()) {
        return {};
    }
    const auto it = bindings.find(member);
    return it != bindings.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                   : QString();
}

} // namespace

ShortcutSettingsPage::ShortcutSettingsPage(SettingsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The heading row of every settings page: one height, the heading centred in it.
    auto* headingRow = new QWidget(this);
    headingRow->setFixedHeight(kPageHeadingRowHeight);
    auto* heading = new QHBoxLayout(headingRow);
    heading->setContentsMargins(16, 0, 16, 0);
    auto* title = new QLabel(QStringLiteral("快捷键"), headingRow);
    title->setFont(pageHeadingFont(title->font()));
    heading->addWidget(title, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    m_restore = new QPushButton(QStringLiteral("恢复默认"), headingRow);
    m_restore->setFlat(true);
    m_restore->setCursor(Qt::PointingHandCursor);
    m_restore->setStyleSheet(
        QStringLiteral("QPushButton { color: #4caf50; padding: 4px 5px; border: none; font-size: 13px; }"
                       "QPushButton:hover { background: rgba(76,175,80,0.08); border-radius: 4px; }"));
    heading->addWidget(m_restore, 0, Qt::AlignVCenter);
    layout->addWidget(headingRow);

    // Read once when the page is built; the pencil pixmaps are not redrawn on a later palette
    // change.
    const QColor iconColor = palette().color(QPalette::WindowText);
    for (int i = 0; i < int(kRows); ++i) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(16, 8, 16, 8);
        line->setSpacing(0);
        auto* label = new QLabel(QString::fromUtf8(kLabels[i]), this);
        // Wraps in a narrow window rather than pushing the chip and the pencil out of the page.
        label->setWordWrap(true);
        // Stretch 1 gives the label all spare width, keeping chip, mark and pencil together at the
        // right end.
        line->addWidget(label, 1);
        line->addSpacing(8);

        auto* chip = new QWidget(this);
        chip->setObjectName(QStringLiteral("ShortcutChip"));
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(
            QStringLiteral("#ShortcutChip { background: rgba(128,128,128,0.22); border-radius: 12px; }"));
        chip->setFixedHeight(24);
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(8, 0, 4, 0);
        chipRow->setSpacing(4);
        // The rows are filled in step with kMembers; edit(i) and the remove lambda rely on index i
        // meaning the same member.
        Row& row = m_rows[i];
        row.text = new ChipText(chip);
        QFont chipFont = row.text->font();
        chipFont.setPixelSize(13);
        row.text->setFont(chipFont);
        chipRow->addWidget(row.text);
        row.remove = new QToolButton(chip);
        row.remove->setAutoRaise(true);
        row.remove->setIcon(deleteIcon(QColor(128, 128, 128)));
        row.remove->setIconSize(QSize(16, 16));
        row.remove->setFixedSize(18, 18);
        row.remove->setCursor(Qt::PointingHandCursor);
        row.remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        chipRow->addWidget(row.remove);
        line->addWidget(chip);
        // Created hidden; showTaken sets its visibility each time the bindings or the refused list
        // change.
        row.taken = new QLabel(QStringLiteral("已被占用"), this);
        row.taken->setStyleSheet(
            QStringLiteral("QLabel { color: #f44336; font-size: 12px; margin-left: 6px; }"));
        row.taken->setToolTip(QStringLiteral("另一个程序占用了这个快捷键，请换一个"));
        row.taken->hide();
        line->addWidget(row.taken);
        line->addSpacing(8);

        row.edit = new QToolButton(this);
        row.edit->setAutoRaise(true);
        row.edit->setIcon(pencilIcon(iconColor));
        row.edit->setIconSize(QSize(20, 20));
        row.edit->setFixedSize(28, 28);
        row.edit->setCursor(Qt::PointingHandCursor);
        row.edit->setToolTip(QString::fromUtf8(kLabels[i]));
        line->addWidget(row.edit);
        layout->addLayout(line);

        // The member name is captured by value, so each delete mark writes its own member. Storing
        // an empty text keeps the member in the object rather than erasing it.
        const QString member = QString::fromLatin1(kMembers[i]);
        connect(row.remove, &QToolButton::clicked, this, [this, member] { storeMember(member, QString()); });
        connect(row.edit, &QToolButton::clicked, this, [this, i] { edit(i); });
    }
    layout->addStretch(1);

    // Resets the whole "hotkeys" entry. The chips are not touched here; nothing in this handler
    // refreshes them, so they change only through the watch registered below.
    connect(m_restore, &QPushButton::clicked, this, [this] { m_store.reset(settings::hotkeys); });
    // Filled once from the current value before watching, so the rows are right from the start.
    showBindings(m_store.get(settings::hotkeys));
    m_store.watch(settings::hotkeys, this, [this](const Json& value) { showBindings(value); });
    // A change of the refused list alone re-marks rows without refilling the chip texts.
    m_store.watch(settings::hotkeysTaken, this, [this](const Json&) { showTaken(); });
}

ShortcutSettingsPage::~ShortcutSettingsPage()
{
    // Leaving the page discards an open recorder with it.
    delete m_recorder.data();
}

QString ShortcutSettingsPage::chipText(int row) const
{
    return m_rows[row].text->text();
}

void ShortcutSettingsPage::showBindings(const Json& value)
{
    for (int i = 0; i < int(kRows); ++i) {
        const QString text = memberText(value, kMembers[i]);
        // An empty text shows "未设置" with an empty tooltip. Its delete mark is hidden because there
        // is nothing to remove.
        m_rows[i].text->setText(text.isEmpty() ? QStringLiteral("未设置") : text);
        m_rows[i].text->setToolTip(text);
        m_rows[i].remove->setVisible(!text.isEmpty());
    }
    // The taken marks depend on the texts, so they are recomputed after every bindings change.
    showTaken();
}

void ShortcutSettingsPage::showTaken()
{
    const Json taken = m_store.get(settings::hotkeysTaken);
    const Json bindings = m_store.get(settings::hotkeys);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // Each row's text is compared exactly with each string entry. An empty text is never
        // marked, and non-string entries are skipped. For example, text "F5" with the refused list
        // ["F5", 7] is marked, and the 7 is ignored.
        const std::string text = memberText(bindings, kMembers[i]).toStdString();
        bool marked = false;
        if (taken.is_array() && !text.empty()) {
            for (const Json& entry : taken) {
                marked = marked || (entry.is_string() && entry.get_ref<const std::string&>() == text);
            }
        }
        m_rows[i].taken->setVisible(marked);
    }
}

void ShortcutSettingsPage::edit(int row)
{
    // A pencil click while a recorder is open does nothing; the QPointer turns null again once
    // that recorder is deleted.
    if (m_recorder) {
        return;
    }
    m_editing = QString::fromLatin1(kMembers[row]);
    // Every opening starts with an empty combination: a fresh recorder.
    m_recorder = new ShortcutRecorder(window());
    // Whenever the dialog closes, editing returns to none (the recorder deletes itself).
    connect(m_recorder, &ShortcutRecorder::confirmed, this, [this](const QString& text) {
        // The member is copied before the fields are cleared, so editing() and recorder() already
        // read as empty when storeMember runs.
        const QString member = m_editing;
        m_editing.clear();
        m_recorder.clear();
        storeMember(member, text);
    });
    // Cancelling stores nothing, and the row keeps its previous text.
    connect(m_recorder, &ShortcutRecorder::cancelled, this, [this] {
        m_editing.clear();
        m_recorder.clear();
    });
    m_recorder->open();
}

void ShortcutSettingsPage::storeMember(const QString& member, const QString& text)
{
    const std::string key = member.toStdString();
    // The change is built from the value the store passes as current, not from what the chips
    // show.
    m_store.update(settings::hotkeys, [&](const Json& current) {
        // A copy of the current bindings with one member changed; a value that is no object starts
        // an empty one (its members read as "no shortcut" anyway).
        Json next = current.is_object() ? current : Json::object();
        // Assigning a member adds it or overwrites it; the object's other members are carried over
        // unchanged.
        next[key] = text.toStdString();
        return next;
    });
}

} // namespace kavro
