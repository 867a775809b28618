#pragma once
// The settings dialog's hidden "调试" page: the environment list writes "env" at once (the session guard
// of every signed-in window reconfigures its API client, token kept). Once a choice made on this visit
// equals the stored "env", "修改成功，立即重启生效" shows: it writes null to "user", then to "token", and
// restarts the main window's view at its current route, which then shows the login screen.
#include "host/Json.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QPushButton;

namespace kavro {

class SettingsStore;

class DebugSettingsPage : public QWidget {
    Q_OBJECT
public:
    // Restarts the window's view at its current route (WindowView::restart(view.route())).
    using RestartView = std::function<void()>;

    DebugSettingsPage(SettingsStore& store, RestartView restartView, QWidget* parent = nullptr);
    ~DebugSettingsPage() override;

    QComboBox* environmentList() const { return m_list; }
    QPushButton* restartButton() const { return m_restart; }
    // Chooses an environment as the list does.
    void choose(const QString& env);

private:
    void updateRestart();

    SettingsStore& m_store;
    RestartView m_restartView;
    std::optional<std::string> m_choice; // this visit's choice
    QComboBox* m_list;
    QPushButton* m_restart;
};

} // namespace kavro
