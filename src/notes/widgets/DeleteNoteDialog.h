#pragma once
// Asks before a note is deleted: a card ("删除？", the text naming the note in bold, "再想想" and
// "删除") over the whole window, which is dimmed behind it. Modal within its window: while it is
// open, presses outside the card and keys aimed elsewhere in the window do not reach the window.
// Escape, "再想想" and a click outside the card close it; "删除" holds the keyboard focus when it
// opens, so Enter confirms. It does not close by itself on "删除": the list closes it once the
// delete has succeeded and leaves it open after a failure.
//
// The window's shared modal layer (ModalOverlay) with this card in it: an overlay inside the window
// rather than a separate modal window, because a modal window never sees the clicks made outside it.
#include "host/Palette.h"
#include "host/widgets/ModalOverlay.h"

class QLabel;
class QPushButton;

namespace kavro {

class DeleteNoteDialog : public ModalOverlay {
    Q_OBJECT
public:
    // Covers `host`'s window until closed.
    DeleteNoteDialog(const QString& noteTitle, ColorScheme scheme, QWidget* host);
    ~DeleteNoteDialog() override;

    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString text() const;

    // Shows the dialog over the window, with the focus on "删除".
    void open();
    // Closes it like "再想想".
    void reject();

signals:
    void deleteRequested();
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_text;
    QPushButton* m_cancel;
    QPushButton* m_delete;
};

} // namespace kavro
