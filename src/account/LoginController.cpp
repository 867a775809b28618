/*
 * Keeps the login screen following the stored session and carries out the SMS requests. The
 * constructor watches the stored token and checks it once at start; a readable session queues one
 * change to the home route. Both SMS requests run through the API client bound to this controller,
 * report a LoginNotice, and pass the outcome to a callback bound to the caller's context. A
 * successful login ends in complete(), and its token write is what starts the route change.
 */
#include "account/LoginController.h"

#include "account/AccountSettings.h"
#include "account/ApiClient.h"
#include "account/Session.h"
#include "account/SmsCountdown.h"
#include "account/UserInfo.h"
#include "host/CallRelay.h"
#include "host/Clock.h"
#include "host/DiagnosticLog.h"
#include "host/SettingsStore.h"

namespace kavro {

LoginController::LoginController(const LoginContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
    // Every write of the token, by complete() or elsewhere, checks the session again; the direct
    // call below covers a session that is already stored.
    m_context.store->watch(settings::token, this, [this](const Json&) { followSession(); });
    followSession();
}

LoginController::~LoginController() = default;

bool LoginController::hasSession() const
{
    // A stored token counts only when Session::fromStored yields a session from it.
    return Session::fromStored(m_context.store->get(settings::token)).has_value();
}

void LoginController::followSession()
{
    if (m_leaving || !hasSession()) {
        return;
    }
    // While m_leaving is set, further token writes queue nothing more, so one present session
    // leads to one route change.
    m_leaving = true;
    // Queued: the writer finishes (the user details follow the session) and whoever is building the
    // screen is done before the route changes under it.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            // The session may have been removed before this queued call ran; clearing m_leaving
            // lets a later session start a route change again.
            if (!hasSession()) {
                m_leaving = false;
                return;
            }
            if (m_context.replaceRoute) {
                m_context.replaceRoute(kHomeRoute);
            }
        },
        Qt::QueuedConnection);
}

void LoginController::complete(const Json& reply)
{
    // The token goes first: its write fires the watch, and the queued route change runs only after
    // the user entry below is written too.
    m_context.store->set(settings::token, Session::fromLoginReply(reply).record());
    m_context.store->set(settings::user, UserInfo::fromLoginReply(reply).record());
}

void LoginController::notify(const LoginNotice& notice) const
{
    if (m_context.notify) {
        m_context.notify(notice);
    }
}

void LoginController::log(const QString& message) const
{
    if (m_context.log) {
        m_context.log->write(QStringLiteral("login"), message);
    }
}

void LoginController::requestSmsCode(
    const QString& phone, QObject* context, std::function<void(bool sent)> done)
{
    // An empty done stays empty, so the reply handler below skips it.
    auto answer = done ? CallRelay::bind(context, std::move(done)) : std::function<void(bool)>();
    m_context.api->request(QStringLiteral("get_sms_code"), Json { { "phone", phone.toStdString() } }, this,
        [this, answer](Result<Json, HttpError> result) {
            if (result.ok()) {
                notify({ LoginNotice::Kind::SmsCodeSent, {} });
                // The stored value is a deadline on the epoch clock, now plus
                // SmsCountdown::kWaitMs, not a duration.
                m_context.store->set(
                    settings::codeCountdown, m_context.clock->epochMs() + SmsCountdown::kWaitMs);
            } else {
                notify({ LoginNotice::Kind::SmsCodeFailed, {} });
            }
            if (answer) {
                answer(result.ok());
            }
        });
}

void LoginController::smsLogin(
    const QString& phone, const QString& code, QObject* context, std::function<void(bool ok)> done)
{
    auto answer = done ? CallRelay::bind(context, std::move(done)) : std::function<void(bool)>();
    m_context.api->request(QStringLiteral("sms_login"),
        Json { { "phone", phone.toStdString() }, { "code", code.toStdString() } }, this,
        [this, answer](Result<Json, HttpError> result) {
            if (result.ok()) {
                // The notice is shown before complete() writes the session, so it comes ahead of
                // the queued route change.
                notify({ LoginNotice::Kind::LoggedIn, {} });
                complete(result.value());
            } else {
                // Every failure of the client is an HttpError, so its message follows.
                notify({ LoginNotice::Kind::LoginFailed, result.error().message });
            }
            if (answer) {
                answer(result.ok());
            }
        });
}

} // namespace kavro
