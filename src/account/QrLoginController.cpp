/*
 * Drives the QR panel with three timers and a showing counter. open() either reuses the remembered
 * reply or marks an attempt due. resumeIfDue() then starts a fetch only when the panel is open and
 * the network is up, and for retries only when the window is shown. A fetched reply is stored in
 * the shared QrCodeMemory and handed to useReply(), which starts polling its ticket. m_showing
 * changes on every open and leave, so replies that belong to an earlier showing are dropped.
 */
#include "account/QrLoginController.h"

#include "account/ApiClient.h"
#include "account/LoginController.h"
#include "host/CallRelay.h"
#include "host/NetworkStatus.h"

namespace kavro {

QrLoginController::QrLoginController(LoginController& login, QrCodeMemory& memory, QObject* parent)
    : QObject(parent)
    , m_login(login)
    , m_memory(memory)
    , m_retryTimer(login.context().clock->createTimer())
    , m_pollTimer(login.context().clock->createTimer())
    , m_renewTimer(login.context().clock->createTimer())
{
    // Attempt 0 failing waits 1,000 ms and becomes attempt 1, then 2,000 ms to attempt 2, then
    // 4,000 ms to attempt 3; a failing attempt 3 ends the retries, so an opening makes at most
    // four fetches.
    m_retryTimer->setCallback([this]() {
        ++m_attempt;
        m_attemptDue = true;
        resumeIfDue();
    });
    m_pollTimer->setCallback([this]() { query(); });
    // A renewal after a gone ticket keeps m_attempt at 0, so it waits for the network but not for
    // the window.
    m_renewTimer->setCallback([this]() {
        m_attemptDue = true;
        resumeIfDue();
    });
}

QrLoginController::~QrLoginController()
{
    // Leaving here records leftAtMs, so the code of a panel destroyed while open can still be
    // reused.
    leave();
}

bool QrLoginController::isOnline() const
{
    const NetworkStatus* network = m_login.context().network;
    return !network || network->isOnline();
}

void QrLoginController::open()
{
    if (m_open) {
        return;
    }
    m_open = true;
    ++m_showing;
    const qint64 now = m_login.context().clock->monotonicMs();
    // Reusing skips the fetch: useReply starts polling the remembered ticket at once, and
    // m_fetching stays false.
    if (rememberedCodeUsable(now)) {
        useReply(*m_memory.reply);
        return;
    }
    m_memory.reply.reset();
    m_attempt = 0;
    m_attemptDue = true;
    setFetching(true);
    resumeIfDue();
}

bool QrLoginController::rememberedCodeUsable(qint64 nowMs) const
{
    if (!m_memory.reply || !m_memory.leftAtMs || nowMs - *m_memory.leftAtMs > kReuseWithinMs) {
        return false;
    }
    // A ticket past its lifetime is gone on the server: showing its code again would show a dead code.
    const Json& reply = *m_memory.reply;
    // Without a fetch time or a positive numeric expire_seconds, only the five-minute rule
    // applies.
    if (reply.is_object() && m_memory.fetchedAtMs) {
        if (const auto data = reply.find("weixin_data"); data != reply.end() && data->is_object()) {
            if (const auto expire = data->find("expire_seconds");
                expire != data->end() && expire->is_number()) {
                const double seconds = expire->get<double>();
                // Example: left at 100,000 ms and opened at 350,000 ms passes the age check
                // (250,000 ≤ 300,000), but with expire_seconds 120 and a fetch at 90,000 ms,
                // 260,000 ≥ 120,000 and the code is refused.
                if (seconds > 0 && double(nowMs - *m_memory.fetchedAtMs) >= seconds * 1000.0) {
                    return false;
                }
            }
        }
    }
    return true;
}

void QrLoginController::leave()
{
    if (!m_open) {
        return;
    }
    m_open = false;
    ++m_showing;
    m_retryTimer->stop();
    m_pollTimer->stop();
    m_renewTimer->stop();
    m_attemptDue = false;
    m_polling = false;
    m_queryUnderWay = false; // its reply is stale now: it may complete a login, nothing more
    setFetching(false);
    m_memory.leftAtMs = m_login.context().clock->monotonicMs();
}

void QrLoginController::setWindowShown(bool shown)
{
    m_windowShown = shown;
    resumeIfDue();
}

void QrLoginController::networkChanged()
{
    resumeIfDue();
}

void QrLoginController::resumeIfDue()
{
    // A first attempt ignores whether the window is shown; m_attemptDue stays set while a
    // condition is unmet, so setWindowShown or networkChanged can start the attempt later.
    if (!m_open || !m_attemptDue || !isOnline() || (m_attempt > 0 && !m_windowShown)) {
        return;
    }
    m_attemptDue = false;
    attemptFetch();
}

void QrLoginController::attemptFetch()
{
    const quint64 showing = m_showing;
    m_login.context().api->request(
        QStringLiteral("weixin_show_mp_qrcode"), this, [this, showing](Result<Json, HttpError> result) {
            if (m_showing != showing || !m_open) {
                return; // the panel was left meanwhile: the next opening fetches afresh
            }
            if (result.ok()) {
                setFetching(false);
                m_memory.reply = result.value();
                m_memory.fetchedAtMs = m_login.context().clock->monotonicMs();
                useReply(result.value());
            } else {
                fetchFailed(result.error());
            }
        });
}

void QrLoginController::fetchFailed(const HttpError&)
{
    if (m_attempt >= 3) {
        setFetching(false); // the code box stays empty until the panel is opened again
        return;
    }
    m_retryTimer->start(kRetryWaitsMs[m_attempt]);
}

void QrLoginController::useReply(const Json& reply)
{
    QString text;
    QString ticket;
    if (reply.is_object()) {
        if (const auto data = reply.find("weixin_data"); data != reply.end() && data->is_object()) {
            if (const auto url = data->find("url"); url != data->end() && url->is_string()) {
                text = QString::fromStdString(url->get<std::string>());
            }
        }
        if (const auto token = reply.find("token"); token != reply.end() && token->is_string()) {
            ticket = QString::fromStdString(token->get<std::string>());
        }
    }
    // codeTextChanged fires only for a new text; a reply without a string url gives empty text,
    // and a reply without a string token starts no polling.
    if (text != m_codeText) {
        m_codeText = text;
        emit codeTextChanged(text);
    }
    m_ticket = ticket;
    if (!ticket.isEmpty()) {
        m_polling = true;
        query();
    }
}

void QrLoginController::query()
{
    // Only one query runs at a time; after a failed answer, polling goes on only through the poll
    // timer.
    if (!m_open || !m_polling || m_queryUnderWay) {
        return;
    }
    m_queryUnderWay = true;
    const quint64 showing = m_showing;
    // Two contexts: this panel's controller hears of the answer while it exists, and a confirmed login
    // is completed even when the panel was left meanwhile, as long as the login screen's controller is.
    auto panelSide = CallRelay::bind(this, [this, showing](const Result<Json, HttpError>& result) {
        if (m_showing != showing) {
            return;
        }
        m_queryUnderWay = false;
        if (result.ok()) {
            m_polling = false;
            return;
        }
        // The API client has written the failure to the diagnostic log already.
        if (!m_open || !m_polling) {
            return;
        }
        if (result.error().code == kTicketGoneCode) {
            ticketGone();
            return;
        }
        // Any other failure asks about the same ticket again after 3,000 ms.
        m_pollTimer->start(kPollWaitMs);
    });
    LoginController* login = &m_login;
    m_login.context().api->request(QStringLiteral("weixin_query_mp_stat"),
        Json { { "token", m_ticket.toStdString() } }, login,
        [login, panelSide](Result<Json, HttpError> result) {
            panelSide(result);
            if (result.ok()) {
                login->complete(result.value());
            }
        });
}

void QrLoginController::ticketGone()
{
    m_polling = false;
    m_pollTimer->stop();
    m_memory.reply.reset();
    m_ticket.clear();
    if (!m_codeText.isEmpty()) {
        m_codeText.clear();
        emit codeTextChanged(m_codeText);
    }
    m_attempt = 0;
    setFetching(true);
    const qint64 now = m_login.context().clock->monotonicMs();
    // Example: a code fetched at 10,000 ms and gone at 11,500 ms makes the renew timer wait 1,500
    // ms; with no fetch time, the new fetch starts as soon as its conditions allow.
    const qint64 due = m_memory.fetchedAtMs ? *m_memory.fetchedAtMs + kPollWaitMs : now;
    if (due > now) {
        m_renewTimer->start(due - now);
        return;
    }
    m_attemptDue = true;
    resumeIfDue();
}

void QrLoginController::setFetching(bool fetching)
{
    // fetchingChanged is emitted only on a real change, so repeated calls from open, leave and the
    // fetch results stay silent.
    if (fetching == m_fetching) {
        return;
    }
    m_fetching = fetching;
    emit fetchingChanged(fetching);
}

} // namespace kavro
