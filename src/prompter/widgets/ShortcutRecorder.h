#pragma once
// The "设置快捷键" dialog: a modal card over the window with one underlined, centred field that shows
// the combination recorded so far ("请输入新的快捷键" while empty, whether it has the focus or not), and
// "取消" / "确定".
//
// The field swallows every key-down, auto-repeats included: Tab does not move the focus, Escape does
// not close anything, and typing, pasting or deleting never edit it. Each key-down records the
// combination afresh (ShortcutRecording); Enter with a combination confirms it. "确定" confirms what is
// shown (an empty combination too: the action then has no shortcut); "取消" and a click beside the
// card cancel. The dialog closes itself after either and is deleted.
#include "prompter/ShortcutRecording.h"

#include <QLineEdit>

class QPushButton;

namespace kavro {

class ModalOverlay;

class ShortcutRecorderField : public QLineEdit {
    Q_OBJECT
public:
    explicit ShortcutRecorderField(QWidget* parent = nullptr);

    const ShortcutRecording& recording() const { return m_recording; }

signals:
    void confirmRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ShortcutRecording m_recording;
};

class ShortcutRecorder : public QObject {
    Q_OBJECT
public:
    // Covers `window` (the top-level window of the page) while open.
    explicit ShortcutRecorder(QWidget* window);
    ~ShortcutRecorder() override;

    void open();

    QWidget* card() const;
    ModalOverlay* overlay() const { return m_overlay; }
    ShortcutRecorderField* field() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    QString text() const { return m_field->recording().text(); }

signals:
    void confirmed(const QString& text);
    void cancelled();

private:
    void finish(bool confirm);

    ModalOverlay* m_overlay;
    ShortcutRecorderField* m_field;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    bool m_finished = false;
};

} // namespace kavro
