#pragma once
// A modal layer inside a window: it covers its host widget with a dimmed backdrop and holds one card
// of content. Mouse input never reaches what lies under it; a press on the backdrop (outside the card)
// is reported as backdropClicked(), and the owner decides what that means. Keys pressed while the
// overlay has the focus stay in it (Escape included; the owner reacts to what it wants), and the focus
// cannot leave the card for a widget under the overlay (Tab wraps back into the card).
// With holdKeysUnderneath(true), keys aimed at a widget under the overlay (one that had the focus
// before the card took it back, or a key sent straight to it) are held back as well: a press is
// handed to the overlay's own keyPressEvent instead, after the focus went back to the card.
//
// Used instead of a QDialog because a modal dialog window cannot see clicks beside it, and so that
// the card can be animated inside the window.
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace kavro {

class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    // Covers `host` and follows its size.
    explicit ModalOverlay(QWidget* host);
    ~ModalOverlay() override;

    void setCard(QWidget* card);
    QWidget* card() const { return m_card; }
    // Makes this overlay's card in the look its dialogs share: a widget named `objectName` on
    // `background` (a style-sheet colour) with 4 px corners, more style rules from `extraRules`;
    // content margins 24 left, 20 top, `rightMargin` right, 8 bottom; `title` at the top in 20 px medium
    // weight. The caller adds the rest below the title in the returned layout.
    QVBoxLayout* makeCard(const QString& objectName, const QString& background, const QString& title,
        int rightMargin, const QString& extraRules = {});

    // How dark the backdrop is: 0 (clear) to 1 (the full dim, black at 50%).
    void setBackdropLevel(qreal level);
    qreal backdropLevel() const { return m_level; }

    // Shows the overlay above its siblings and gives the card the focus.
    void present();

    // Whether keys aimed under the overlay are held back while it is shown (off by default).
    void holdKeysUnderneath(bool hold) { m_holdKeys = hold; }

signals:
    void backdropClicked();
    // The host changed size: the owner places the card again.
    void hostResized(const QSize& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isUnderOverlay(QWidget* widget) const;
    QWidget* firstFocusableInCard() const;
    void focusCard(Qt::FocusReason reason);

    QPointer<QWidget> m_card;
    qreal m_level = 1.0;
    bool m_holdKeys = false;
};

} // namespace kavro
