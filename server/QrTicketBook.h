#pragma once
// QR-login tickets in memory: created by "weixin_show_mp_qrcode", confirmed on the confirm page,
// redeemed once by "weixin_query_mp_stat". Every call takes the current time in milliseconds.
// Thread-safe; the number of live tickets is bounded.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kserver {

class QrTicketBook {
public:
    static constexpr std::int64_t kLifetimeMs = 10 * 60 * 1000;
    static constexpr std::size_t kMaxTickets = 10000;

    // False when too many tickets are live.
    bool create(const std::string& ticket, std::int64_t nowMs);
    // Marks a live ticket as confirmed by the user known as `loginName`. False for an unknown,
    // expired or already confirmed ticket.
    bool confirm(const std::string& ticket, const std::string& loginName, std::int64_t nowMs);
    bool isPending(const std::string& ticket, std::int64_t nowMs);

    enum class State { Unknown, Pending, Confirmed };
    struct Poll {
        State state = State::Unknown;
        std::string loginName; // when confirmed; the ticket is then used up
    };
    Poll redeem(const std::string& ticket, std::int64_t nowMs);

private:
    struct Entry {
        std::int64_t createdAtMs = 0;
        bool confirmed = false;
        std::string loginName;
    };
    void prune(std::int64_t nowMs);

    std::mutex m_mutex;
    std::map<std::string, Entry> m_tickets;
};

} // namespace kserver
