#pragma once
// The QR panel's work: fetch the code ("weixin_show_mp_qrcode", retried after 1,000, 2,000 and
// 4,000 ms), then ask "weixin_query_mp_stat" with the ticket until the login is confirmed, 3,000 ms
// after each failed query, with at most one query under way. One controller lives with each showing
// of the panel; the fetched reply is kept in a QrCodeMemory held by the screen, so a panel opened
// again within five minutes of being left shows the same code and polls the same ticket, unless the
// ticket's own lifetime (`weixin_data.expire_seconds`) has run out by then.
//
// When a query is answered with "ticket gone" (40020: unknown, used or expired), the dead code is taken
// off the screen and a new one is fetched; a fetch follows the previous one by at least one poll wait,
// so a server that rejects every new ticket is not asked in a tight loop. Failures are written to the
// diagnostic log by the API client, once each; the controller adds nothing of its own.
#include "account/HttpError.h"
#include "host/Clock.h"
#include "host/Json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace kavro {

class LoginController;

// Outlives the panels of one login screen.
struct QrCodeMemory {
    std::optional<Json> reply; // the last fetched code reply
    std::optional<qint64> fetchedAtMs; // monotonic time that reply arrived
    std::optional<qint64> leftAtMs; // monotonic time the panel was last left
};

class QrLoginController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPollWaitMs = 3'000;
    static constexpr qint64 kReuseWithinMs = 5 * 60'000;
    static constexpr qint64 kRetryWaitsMs[3] = { 1'000, 2'000, 4'000 };
    // The server's answer to a query for a ticket it no longer knows.
    static constexpr int kTicketGoneCode = 40020;

    QrLoginController(LoginController& login, QrCodeMemory& memory, QObject* parent = nullptr);
    // Leaves the panel if it is still open.
    ~QrLoginController() override;

    // The panel is shown: show the remembered code or fetch a new one.
    void open();
    // The panel is left: polling stops, a query still under way schedules nothing more, and a fetch
    // under way is forgotten. A login reply that still arrives completes the login.
    void leave();

    // Conditions the fetch waits for. A retry waits while the window is minimised or hidden; every
    // attempt, the first included, waits while the system reports no network connection.
    void setWindowShown(bool shown);
    void networkChanged();

    bool isFetching() const { return m_fetching; }
    // The text to draw as a QR code (`weixin_data.url`), empty when there is none.
    QString codeText() const { return m_codeText; }
    QString ticket() const { return m_ticket; }
    bool isPolling() const { return m_polling; }
    bool isQueryUnderWay() const { return m_queryUnderWay; }

signals:
    void fetchingChanged(bool fetching);
    void codeTextChanged(const QString& text);

private:
    bool isOnline() const;
    void attemptFetch();
    void resumeIfDue();
    void fetchFailed(const HttpError& error);
    void useReply(const Json& reply);
    void setFetching(bool fetching);
    void query();
    void ticketGone();
    bool rememberedCodeUsable(qint64 nowMs) const;

    LoginController& m_login;
    QrCodeMemory& m_memory;
    std::unique_ptr<Timer> m_retryTimer;
    std::unique_ptr<Timer> m_pollTimer;
    std::unique_ptr<Timer> m_renewTimer;
    bool m_open = false;
    bool m_windowShown = true;
    bool m_fetching = false;
    bool m_attemptDue = false; // an attempt waits for its conditions
    int m_attempt = 0; // 0 = first attempt, 1..3 = retries
    quint64 m_showing = 0; // bumped on every open/leave: stale replies are recognised
    QString m_codeText;
    QString m_ticket;
    bool m_polling = false;
    bool m_queryUnderWay = false;
};

} // namespace kavro
