#pragma once
// The settings dialog's "快捷键" page: the accelerator texts of the prompter's four actions, each as
// a chip ("未设置" when empty; a delete mark only on a set text) with a pencil button that opens the
// ShortcutRecorder; "恢复默认" resets "hotkeys" without asking. Every change is a write of "hotkeys"
// (a copy of the current object with one member changed), which the open prompter window follows.
// The page validates nothing: whatever is recorded is stored. In a narrow window the row labels wrap
// and a chip's text is elided (its tooltip holds the whole text), so every pencil stays reachable.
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
    static const std::array<const char*, 4> kMembers;

    explicit ShortcutSettingsPage(SettingsStore& store, QWidget* parent = nullptr);
    ~ShortcutSettingsPage() override;

    QPushButton* restoreButton() const { return m_restore; }
    QString chipText(int row) const;
    // The chip's delete mark (hidden while the text is empty).
    QToolButton* deleteButton(int row) const { return m_rows[row].remove; }
    QToolButton* editButton(int row) const { return m_rows[row].edit; }
    // The open recorder and the member it edits (empty while none is open).
    ShortcutRecorder* recorder() const { return m_recorder; }
    QString editing() const { return m_editing; }

    void edit(int row);

private:
    struct Row {
        QLabel* text = nullptr;
        QToolButton* remove = nullptr;
        QToolButton* edit = nullptr;
    };
    void showBindings(const Json& value);
    void storeMember(const QString& member, const QString& text);

    SettingsStore& m_store;
    QPushButton* m_restore;
    std::array<Row, 4> m_rows;
    QPointer<ShortcutRecorder> m_recorder;
    QString m_editing;
};

} // namespace kavro
