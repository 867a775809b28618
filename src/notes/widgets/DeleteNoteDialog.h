#pragma once
// Asks before a note is deleted. Modal; Escape, "再想想" and a click outside close it; "删除" holds
// the keyboard focus when it opens, so Enter confirms. The dialog does not close by itself on
// "删除": the list closes it once the delete has succeeded and leaves it open after a failure.
#include "host/Palette.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace kavro {

class DeleteNoteDialog : public QDialog {
    Q_OBJECT
public:
    DeleteNoteDialog(const QString& noteTitle, ColorScheme scheme, QWidget* parent = nullptr);
    ~DeleteNoteDialog() override;

    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString text() const;

signals:
    void deleteRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_text;
    QPushButton* m_cancel;
    QPushButton* m_delete;
};

} // namespace kavro
