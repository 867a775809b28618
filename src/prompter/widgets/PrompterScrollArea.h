#pragma once
// The prompter's scroll area: the rendered note text, then an empty block (half the view's height) so
// the last line can scroll up to the middle. It paints the background colour (or nothing, when the
// colour is unusable) and reports presses on the text or the bare area, which move the window; the
// empty block takes its presses itself and moves nothing.
#include <QColor>
#include <QScrollArea>

#include <optional>

class QTextDocument;

namespace kavro {

class PrompterScrollArea : public QScrollArea {
    Q_OBJECT
public:
    PrompterScrollArea(QTextDocument& document, QWidget* parent = nullptr);

    void setBackground(std::optional<QColor> color);
    void setTrailingHeight(int height);
    // Lays the text out again at the viewport's width (after a new text, size or font).
    void relayout();
    // While the document is rebuilt its size passes through empty; holding the layout keeps the scroll
    // offset from being clamped to 0 on the way. relayout() runs when the hold ends.
    void holdLayout(bool hold);

    QWidget* textWidget() const { return m_text; }
    QWidget* trailingBlock() const { return m_trailing; }

signals:
    void pressed();
    void doublePressed();

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QTextDocument& m_document;
    QWidget* m_content;
    QWidget* m_text;
    QWidget* m_trailing;
    std::optional<QColor> m_background;
    int m_trailingHeight = 0;
    bool m_held = false;
};

} // namespace kavro
