#include "prompter/widgets/PrompterScrollArea.h"

#include "notes/NoteRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>

namespace kavro {
namespace {

// Paints the document and the renderer's decorations; takes no mouse input, so presses fall through to
// the scroll area under it.
class NoteTextWidget final : public QWidget {
public:
    NoteTextWidget(QTextDocument& document, QWidget* parent) : QWidget(parent), m_document(document)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("noteText"));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(event->rect());
        context.palette = palette();
        m_document.documentLayout()->draw(&painter, context);
        NoteRenderer::paintDecorations(painter, m_document, context.clip);
    }

private:
    QTextDocument& m_document;
};

// The empty block after the text: an element of its own that swallows presses.
class TrailingBlock final : public QWidget {
public:
    explicit TrailingBlock(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("trailingBlock")); }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

PrompterScrollArea::PrompterScrollArea(QTextDocument& document, QWidget* parent)
    : QScrollArea(parent), m_document(document), m_content(new QWidget), m_text(new NoteTextWidget(document, m_content)),
      m_trailing(new TrailingBlock(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    setWidget(m_content);
    // The area paints the background itself; nothing else may paint one, or the desktop would not show.
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(m_document.documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { relayout(); });
}

void PrompterScrollArea::setBackground(std::optional<QColor> color)
{
    m_background = color;
    viewport()->update();
}

void PrompterScrollArea::setTrailingHeight(int height)
{
    if (height != m_trailingHeight) {
        m_trailingHeight = height;
        relayout();
    }
}

void PrompterScrollArea::holdLayout(bool hold)
{
    m_held = hold;
    if (!hold) {
        relayout();
    }
}

void PrompterScrollArea::relayout()
{
    if (m_held) {
        return;
    }
    const int width = viewport()->width();
    if (m_document.textWidth() != width) {
        m_document.setTextWidth(width);
    }
    const int textHeight = static_cast<int>(std::ceil(m_document.size().height()));
    m_text->setGeometry(0, 0, width, textHeight);
    m_trailing->setGeometry(0, textHeight, width, m_trailingHeight);
    m_content->resize(width, textHeight + m_trailingHeight);
    m_text->update();
}

bool PrompterScrollArea::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        relayout();
    }
    return QScrollArea::viewportEvent(event);
}

void PrompterScrollArea::paintEvent(QPaintEvent*)
{
    if (m_background) {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), *m_background);
    }
}

void PrompterScrollArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit pressed();
        return;
    }
    QScrollArea::mousePressEvent(event);
}

void PrompterScrollArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit doublePressed();
        return;
    }
    QScrollArea::mouseDoubleClickEvent(event);
}

} // namespace kavro
