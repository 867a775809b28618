#include "host/widgets/ToastHost.h"

#include "host/Palette.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace kavro {

ToastHost::ToastHost(ToastQueue& queue, QWidget* parent)
    : QWidget(parent)
    , m_queue(queue)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("toastHost"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(&m_queue, &ToastQueue::changed, this, &ToastHost::rebuild);
    parent->installEventFilter(this);
    rebuild();
}

QStringList ToastHost::shownTexts() const
{
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        texts.append(label->text());
    }
    return texts;
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        fitToasts();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ToastHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ToastHost::rebuild()
{
    qDeleteAll(findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly));
    const auto toasts = m_queue.shown();
    for (const ToastQueue::Toast& toast : toasts) {
        auto* label = new QLabel(toast.text, this);
        // A toast may carry the server's own message: shown as the characters it holds, never as markup.
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(toast.style == ToastStyle::Success ? QStringLiteral("toastSuccess")
                                                                : QStringLiteral("toastError"));
        const QColor background = toast.style == ToastStyle::Success ? colors::primary : colors::errorLight;
        label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 4px;"
                                            " padding: 8px 16px; font-size: 14px; }")
                                 .arg(background.name()));
        m_layout->addWidget(label);
    }
    setVisible(!toasts.empty());
    fitToasts();
    place();
    raise();
}

int ToastHost::widestToast() const
{
    const QWidget* host = parentWidget();
    return host ? std::max(0, host->width() - 2 * kMargin) : QWIDGETSIZE_MAX;
}

void ToastHost::fitToasts()
{
    // A toast takes the width of its text on one line; only a text wider than the window allows
    // wraps, and then at the window's width, between words (or between characters of Chinese text),
    // never inside a word. Left to itself a word-wrapping label picks a narrower width of its own and
    // broke lines such as "检查更新失败，请稍候再/试".
    const int widest = widestToast();
    for (QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        label->setMinimumSize(0, 0);
        label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        label->setWordWrap(false);
        label->ensurePolished(); // the style sheet's padding counts
        const QSize oneLine = label->sizeHint();
        if (oneLine.width() <= widest) {
            label->setFixedSize(oneLine);
            continue;
        }
        label->setWordWrap(true);
        label->setFixedSize(widest, label->heightForWidth(widest));
    }
    m_layout->activate();
    adjustSize();
}

void ToastHost::place()
{
    if (auto* host = parentWidget()) {
        move(host->width() - width() - kMargin, kMargin);
    }
}

} // namespace kavro
