/*
 * Connects the client's sessionRejected signal to onRejected, which clears the stored "token" and
 * then "user" and reports kExpiredText through an optional callback.
 */
#include "account/SessionExpiry.h"

#include "account/AccountSettings.h"
#include "account/ApiClient.h"
#include "account/Session.h"
#include "host/SettingsStore.h"

namespace kavro {

SessionExpiry::SessionExpiry(
    SettingsStore& store, ApiClient& api, std::function<void(const QString&)> notifyError, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_api(api)
    , m_notifyError(std::move(notifyError))
{
    connect(&api, &ApiClient::sessionRejected, this, &SessionExpiry::onRejected);
}

void SessionExpiry::onRejected()
{
    // Nothing object-like stored means the window is already signed out, so nothing is cleared or
    // shown.
    const auto session = Session::fromStored(m_store.get(settings::token));
    // Another window may have signed in anew meanwhile: only the rejected session is ended.
    if (!session || session->token() != m_api.token()) {
        return;
    }
    m_store.set(settings::token, nullptr);
    m_store.set(settings::user, nullptr);
    // With an empty callback the session still ends, just without a toast.
    if (m_notifyError) {
        m_notifyError(kExpiredText);
    }
}

} // namespace kavro
