#pragma once
// Ends the session when the server no longer accepts it. On the client's sessionRejected() (a reply
// with code 40100 to a request carrying the client's current token), while the stored session is still
// the one whose token was rejected: "token" and then "user" become null, exactly as a sign-out writes
// them, so every guarded window of the process turns to the login screen; and this window shows the
// error toast kExpiredText.
//
// Unlike a sign-out it does not restart the view: what the view holds (the notes cache, the current
// note, saves not yet made) stays in memory, and the notes service holds its requests until a new
// session exists, so nothing unsaved is thrown away.
#include <QObject>
#include <QString>
#include <functional>

namespace kavro {

class ApiClient;
class SettingsStore;

class SessionExpiry : public QObject {
    Q_OBJECT
public:
    static inline const QString kExpiredText = QStringLiteral("登录已过期，请重新登录");

    // `notifyError` shows an error toast in this window (may be empty).
    SessionExpiry(SettingsStore& store, ApiClient& api, std::function<void(const QString&)> notifyError,
        QObject* parent = nullptr);

private:
    void onRejected();

    SettingsStore& m_store;
    ApiClient& m_api;
    std::function<void(const QString&)> m_notifyError;
};

} // namespace kavro
