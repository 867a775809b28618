#pragma once
// The settings dialog's "快捷键" page: the accelerator texts of the prompter's actions (the four of
// play, reset, forward and backward, then the speed keys "加速" and "减速"), each as
// a chip ("未设置" when empty; a delete mark only on a set text) with a pencil button that opens the
// ShortcutRecorder; "恢复默认" resets "hotkeys" without asking. Every change is a write of "hotkeys"
// (a copy of the current object with one member changed), which the open prompter window follows.
// The page validates nothing: whatever is recorded is stored. A row whose text the system refused the
// last time the prompter bound it (held by another program, "hotkeysTaken") is marked "已被占用".
// In a narrow window the row labels wrap and a chip's text is elided (its tooltip holds the whole
// text), so every pencil stays reachable.
#include "host/Json.h"
#include "prompter/widgets/ShortcutRecorder.h"

#include <QPointer>
#include <QWidget>
#include <array>

class QLabel;
class QPushButton;
class QToolButton;

namespace kavro {

class SettingsStore;

class ShortcutSettingsPage : public QWidget {
    Q_OBJECT
public:
    // The members of "hotkeys" in the order of the rows.
    static constexpr std::size_t kRows = 6;
    static const std::array<const char*, kRows> kMembers;

    explicit ShortcutSettingsPage(SettingsStore& store, QWidget* parent = nullptr);
    ~ShortcutSettingsPage() override;

    QPushButton* restoreButton() const { return m_restore; }
    QString chipText(int row) const;
    // The chip's delete mark (hidden while the text is empty).
    QToolButton* deleteButton(int row) const { return m_rows[row].remove; }
    QToolButton* editButton(int row) const { return m_rows[row].edit; }
    // The "已被占用" mark of a row (shown while its text is among the refused ones).
    QLabel* takenMark(int row) const { return m_rows[row].taken; }
    // The open recorder and the member it edits (empty while none is open).
    ShortcutRecorder* recorder() const { return m_recorder; }
    QString editing() const { return m_editing; }

    void edit(int row);

private:
    struct Row {
        QLabel* text = nullptr;
        QToolButton* remove = nullptr;
        QToolButton* edit = nullptr;
        QLabel* taken = nullptr;
    };
    void showBindings(const Json& value);
    void showTaken();
    void storeMember(const QString& member, const QString& text);

    SettingsStore& m_store;
    QPushButton* m_restore;
    std::array<Row, kRows> m_rows;
    QPointer<ShortcutRecorder> m_recorder;
    QString m_editing;
};

} // namespace kavro
