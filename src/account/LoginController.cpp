#include "account/LoginController.h"

#include "account/AccountSettings.h"
#include "account/ApiClient.h"
#include "account/Session.h"
#include "account/SmsCountdown.h"
#include "account/UserInfo.h"
#include "host/Clock.h"
#include "host/DiagnosticLog.h"
#include "host/SettingsStore.h"

#include <QPointer>

namespace kavro {

LoginController::LoginController(const LoginContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
    m_context.store->watch(settings::token, this, [this](const Json&) { followSession(); });
    followSession();
}

LoginController::~LoginController() = default;

bool LoginController::hasSession() const
{
    return Session::fromStored(m_context.store->get(settings::token)).has_value();
}

void LoginController::followSession()
{
    if (m_leaving || !hasSession()) {
        return;
    }
    m_leaving = true;
    // Queued: the writer finishes (the user details follow the session) and whoever is building the
    // screen is done before the route changes under it.
    QMetaObject::invokeMethod(
        this,
        [this]() {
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
    m_context.store->set(settings::token, Session::fromLoginReply(reply).record());
    m_context.store->set(settings::user, UserInfo::fromLoginReply(reply).record());
}

void LoginController::notify(const QString& text, bool success) const
{
    if (m_context.notify) {
        m_context.notify(text, success);
    }
}

void LoginController::log(const QString& message) const
{
    if (m_context.log) {
        m_context.log->write(QStringLiteral("login"), message);
    }
}

void LoginController::requestSmsCode(const QString& phone, std::function<void(bool sent)> done)
{
    QPointer<LoginController> self(this);
    m_context.api->request(QStringLiteral("get_sms_code"), Json { { "phone", phone.toStdString() } }, this,
        [self, done](Result<Json, HttpError> result) {
            if (!self) {
                return;
            }
            if (result.ok()) {
                self->notify(QStringLiteral("验证码发送成功"), true);
                self->m_context.store->set(
                    settings::codeCountdown, self->m_context.clock->epochMs() + SmsCountdown::kWaitMs);
            } else {
                self->notify(QStringLiteral("验证码发送失败，请稍候再试"), false);
            }
            if (done) {
                done(result.ok());
            }
        });
}

void LoginController::smsLogin(const QString& phone, const QString& code, std::function<void(bool ok)> done)
{
    QPointer<LoginController> self(this);
    m_context.api->request(QStringLiteral("sms_login"),
        Json { { "phone", phone.toStdString() }, { "code", code.toStdString() } }, this,
        [self, done](Result<Json, HttpError> result) {
            if (!self) {
                return;
            }
            if (result.ok()) {
                self->notify(QStringLiteral("登录成功"), true);
                self->complete(result.value());
            } else {
                // Every failure of the client is an HttpError, so its message follows.
                self->notify(QStringLiteral("登录失败 ") + result.error().message, false);
            }
            if (done) {
                done(result.ok());
            }
        });
}

} // namespace kavro
