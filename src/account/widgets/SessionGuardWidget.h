#pragma once
// The session guard in front of a screen: a centred 40 px spinner until a session is stored and the
// client has been given its environment and token; then the guarded screen, built on first use.
// Without a session the window's route is replaced with "/login".
#include "account/LoginController.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedLayout;

namespace kavro {

class ApiClient;
class BusyIndicator;
class SessionGuard;
class SettingsStore;

class SessionGuardWidget : public QWidget {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*()>;

    SessionGuardWidget(SettingsStore& store, ApiClient& api, RouteReplacer replaceRoute,
        ScreenFactory makeScreen, QWidget* parent = nullptr);
    ~SessionGuardWidget() override;

    SessionGuard& guard() const { return *m_guard; }
    // The guarded screen, once built (null before).
    QWidget* screen() const { return m_screen; }
    bool isScreenShown() const;
    bool isSpinnerShown() const;

private:
    void update();

    SessionGuard* m_guard;
    ScreenFactory m_makeScreen;
    QStackedLayout* m_stack;
    QWidget* m_spinnerPage;
    BusyIndicator* m_spinner;
    QPointer<QWidget> m_screen;
};

} // namespace kavro
