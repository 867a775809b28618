#pragma once
// Stands in front of a screen that needs a session ("/" and "/notes/detail"). At start and whenever
// "token" or "env" changes: with a session stored, it gives the client the stored environment and
// then the session's token and marks itself ready; without one, it replaces the window's route with
// "/login". The screen is shown only while a session is stored and the guard is ready; the ready
// mark is never taken back during the guard's life.
#include "account/LoginController.h"

#include <QObject>

namespace kavro {

class ApiClient;
class SettingsStore;

class SessionGuard : public QObject {
    Q_OBJECT
public:
    static inline const QString kLoginRoute = QStringLiteral("/login");

    // Evaluates at once: a stored session configures the client before this returns.
    SessionGuard(SettingsStore& store, ApiClient& api, RouteReplacer replaceRoute, QObject* parent = nullptr);
    ~SessionGuard() override;

    bool hasSession() const { return m_hasSession; }
    bool isReady() const { return m_ready; }
    bool showsScreen() const { return m_hasSession && m_ready; }

signals:
    void showsScreenChanged(bool shows);

private:
    void evaluate();

    SettingsStore& m_store;
    ApiClient& m_api;
    RouteReplacer m_replaceRoute;
    bool m_hasSession = false;
    bool m_ready = false;
    bool m_leaving = false;
};

} // namespace kavro
