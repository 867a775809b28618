#include "ui/widgets/BasicSettingsPage.h"

#include "host/HostSettings.h"
#include "host/SettingsStore.h"
#include "prompter/PrompterColors.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/PrompterWindow.h"
#include "prompter/widgets/ValueSlider.h"
#include "ui/ColorChoice.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/PrompterSurfaceRows.h"
#include "ui/widgets/SettingsRows.h"
#include "ui/widgets/ToggleSwitch.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace kavro {

namespace {

const char* const kModes[] = { "system", "dark", "light" };
const char* const kModeLabels[] = { "跟随系统", "深色", "浅色" };

// The popover that holds a colour picker below its button. A click outside closes it (Qt::Popup);
// so does Escape.
class ColorPopover final : public QFrame {
public:
    explicit ColorPopover(QWidget* owner)
        : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("ColorPopover"));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

// Where a popover of `size` goes: below `anchor` at its left edge, `gap` px apart; above it when the
// screen has no room below; and in any case wholly on the anchor's screen.
QPoint popoverPosition(const QWidget* anchor, const QSize& size, int gap)
{
    const QPoint anchorTop = anchor->mapToGlobal(QPoint(0, 0));
    QPoint at(anchorTop.x(), anchorTop.y() + anchor->height() + gap);
    const QScreen* screen = anchor->screen();
    if (!screen) {
        return at;
    }
    const QRect area = screen->availableGeometry();
    if (at.y() + size.height() > area.bottom() + 1) {
        const int above = anchorTop.y() - gap - size.height();
        at.setY(above >= area.top() ? above : area.bottom() + 1 - size.height());
    }
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    at.setY(std::max(at.y(), area.top()));
    return at;
}

} // namespace

BasicSettingsPage::BasicSettingsPage(
    SettingsStore& store, Clock& clock, PrompterWindow* prompter, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_clock(clock)
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("BasicSettingsPage"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    settingsrows::addHeading(page, this, QStringLiteral("设置"));

    m_scheme = settingsrows::dropDownList(this);
    for (int i = 0; i < 3; ++i) {
        m_scheme->addItem(QString::fromUtf8(kModeLabels[i]), QString::fromLatin1(kModes[i]));
    }
    settingsrows::addRow(
        page, this, QStringLiteral("主题颜色"), QStringLiteral("设置主题颜色方案"), m_scheme);

    m_preview = settingsrows::textButton(QStringLiteral("打开预览窗口"), this);
    settingsrows::addHeading(page, this, QStringLiteral("提词窗口设置"), m_preview);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->setContentsMargins(16, 8, 16, 8);
    sizeRow->setSpacing(0);
    sizeRow->addWidget(settingsrows::rowLabel(QStringLiteral("字号大小"), this));
    settingsrows::addGap(sizeRow, 80);
    // The bubble lives in the page so that the row does not clip it.
    m_slider
        = new ValueSlider(settings::fontSize.bounds->minimum, settings::fontSize.bounds->maximum, this, this);
    m_slider->setPageStep(1);
    m_slider->setMinimumWidth(80); // still a slider in a narrow window
    m_slider->setValueText([](int value) { return QString::number(value); });
    sizeRow->addWidget(m_slider, 1);
    page->addLayout(sizeRow);

    auto colorButton = [this] {
        auto* button = new QPushButton(this);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumWidth(96);
        return button;
    };
    m_fontColor = colorButton();
    m_background = colorButton();
    for (auto [label, button] : { std::pair { QStringLiteral("字体颜色"), m_fontColor },
             std::pair { QStringLiteral("背景颜色"), m_background } }) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(0);
        row->addWidget(settingsrows::rowLabel(label, this), 1);
        settingsrows::addGap(row, 80);
        row->addWidget(button, 0, Qt::AlignVCenter);
        page->addLayout(row);
        connect(button, &QPushButton::clicked, this, [this, button] { openColorPopover(button); });
    }
    // Mirroring and the eye-line guide: rows of their own (PrompterSurfaceRows).
    page->addWidget(new PrompterSurfaceRows(m_store, this, this));
    // The 3-2-1 before playback from the top (on unless switched off).
    auto* countdown = new ToggleSwitch(this);
    countdown->setObjectName(QStringLiteral("countdown"));
    settingsrows::addRow(
        page, this, QStringLiteral("开始倒计时"), QStringLiteral("从头播放前显示 3、2、1"), countdown);
    const auto showCountdown = [countdown](const Json& value) {
        const QSignalBlocker block(countdown);
        countdown->setChecked(!(value.is_boolean() && !value.get<bool>()));
    };
    showCountdown(m_store.get(settings::countdown));
    m_store.watch(settings::countdown, this, showCountdown);
    connect(countdown, &QAbstractButton::toggled, this,
        [this](bool on) { m_store.set(settings::countdown, on); });

    // Values and their changes, from this window or another.
    auto showMode = [this](const Json& mode) {
        const QSignalBlocker block(m_scheme);
        int index = -1;
        for (int i = 0; i < 3; ++i) {
            if (mode == Json(kModes[i])) {
                index = i;
            }
        }
        m_scheme->setCurrentIndex(index);
    };
    showMode(m_store.get(settings::paletteMode));
    m_store.watch(settings::paletteMode, this, showMode);
    connect(m_scheme, &QComboBox::activated, this, [this](int index) {
        m_store.set(settings::paletteMode, m_scheme->itemData(index).toString().toStdString());
    });

    showFontSize(m_store.get(settings::fontSize));
    m_store.watch(settings::fontSize, this, [this](const Json& value) { showFontSize(value); });
    // Every movement is written at once, so the prompter's text follows the thumb.
    connect(m_slider, &QSlider::valueChanged, this,
        [this](int value) { m_store.set(settings::fontSize, value); });

    showColor(m_fontColor, m_store.get(settings::fontColor));
    showColor(m_background, m_store.get(settings::backgroundColor));
    m_store.watch(settings::fontColor, this, [this](const Json& value) { showColor(m_fontColor, value); });
    m_store.watch(
        settings::backgroundColor, this, [this](const Json& value) { showColor(m_background, value); });

    connect(m_preview, &QPushButton::clicked, this, &BasicSettingsPage::togglePreview);
}

BasicSettingsPage::~BasicSettingsPage()
{
    delete m_popover.data();
}

ColorPicker* BasicSettingsPage::picker() const
{
    return m_popover ? m_popover->findChild<ColorPicker*>() : nullptr;
}

void BasicSettingsPage::setMark(bool on)
{
    m_mark = on;
    m_preview->setText(on ? QStringLiteral("关闭预览窗口") : QStringLiteral("打开预览窗口"));
}

void BasicSettingsPage::togglePreview()
{
    if (!m_prompter) {
        return;
    }
    if (!m_mark) {
        // Refused while a prompter window is open already: the mark stays as it is.
        auto opened = m_prompter->openFromSettingsPage(window(), m_store, [this](bool on) { setMark(on); });
        if (opened) {
            m_handle = opened.value();
        }
        return;
    }
    setMark(false);
    if (m_handle) {
        m_handle->close(); // silently nothing when the window has gone already
    }
}

void BasicSettingsPage::showFontSize(const Json& value)
{
    const QSignalBlocker block(m_slider);
    m_slider->setValue(settings::fontSize.read(value));
}

void BasicSettingsPage::showColor(QPushButton* button, const Json& value)
{
    button->setText(colorCaption(value));
    // The caption is drawn in the colour it names; a text that is no colour keeps the button's own.
    QString captionColor;
    if (const auto color = colorCaptionColor(value)) {
        // Style sheets take the alpha as 0..255.
        captionColor = QStringLiteral("color: rgba(%1, %2, %3, %4);")
                           .arg(color->red())
                           .arg(color->green())
                           .arg(color->blue())
                           .arg(color->alpha());
    }
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid rgba(76,175,80,0.5); border-radius: 4px;"
                       " padding: 4px 10px; background: transparent; font-size: 13px; %1 }"
                       "QPushButton:hover { border-color: #4caf50; background: rgba(76,175,80,0.08); }")
            .arg(captionColor));
}

void BasicSettingsPage::openColorPopover(QPushButton* button)
{
    delete m_popover.data();
    const bool background = button == m_background;
    const SettingKey<QColor>& key = background ? settings::backgroundColor : settings::fontColor;
    const QColor start = pickerStartColor(m_store.get(key), background);

    auto* popover = new ColorPopover(this);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picker = new ColorPicker(m_clock, start, popover);
    layout->addWidget(picker);
    m_popover = popover;

    // Only a completed choice that changes the colour is written; what was written stays when the
    // popover closes.
    auto lastText = std::make_shared<QString>(colorChoiceText(start));
    connect(picker, &ColorPicker::colorCompleted, this, [this, &key, lastText](const QColor& color) {
        const QString text = colorChoiceText(color);
        if (text == *lastText) {
            return;
        }
        *lastText = text;
        m_store.set(key, text.toStdString());
    });

    popover->adjustSize();
    popover->move(popoverPosition(button, popover->size(), 4));
    popover->show();
    picker->setFocus(Qt::PopupFocusReason);
}

} // namespace kavro
