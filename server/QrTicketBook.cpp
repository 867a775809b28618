/*
 * Keeps QR login tickets in a map guarded by one mutex. Each public call takes the lock, drops
 * expired tickets through prune, and only then acts, so an expired ticket behaves like an unknown
 * one. A ticket moves from created to confirmed and is erased when redeemed.
 */
#include "QrTicketBook.h"

namespace kserver {

void QrTicketBook::prune(std::int64_t nowMs)
{
    for (auto it = m_tickets.begin(); it != m_tickets.end();) {
        // prune is called only while m_mutex is already held by its caller.
        if (nowMs - it->second.createdAtMs >= kLifetimeMs) {
            it = m_tickets.erase(it);
        } else {
            ++it;
        }
    }
}

bool QrTicketBook::create(const std::string& ticket, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    prune(nowMs);
    // The limit is counted after pruning, so only live tickets fill it.
    if (m_tickets.size() >= kMaxTickets) {
        return false;
    }
    // A ticket that already exists is replaced by a fresh, unconfirmed entry with a new start
    // time.
    m_tickets[ticket] = Entry { nowMs, false, {} };
    return true;
}

bool QrTicketBook::confirm(const std::string& ticket, const std::string& loginName, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    prune(nowMs);
    auto it = m_tickets.find(ticket);
    if (it == m_tickets.end() || it->second.confirmed) {
        return false;
    }
    it->second.confirmed = true;
    it->second.loginName = loginName;
    return true;
}

bool QrTicketBook::isPending(const std::string& ticket, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    prune(nowMs);
    auto it = m_tickets.find(ticket);
    return it != m_tickets.end() && !it->second.confirmed;
}

QrTicketBook::Poll QrTicketBook::redeem(const std::string& ticket, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    prune(nowMs);
    auto it = m_tickets.find(ticket);
    if (it == m_tickets.end()) {
        return { State::Unknown, {} };
    }
    if (!it->second.confirmed) {
        return { State::Pending, {} };
    }
    Poll poll { State::Confirmed, it->second.loginName };
    // Erasing on the confirmed poll hands out the login name once; any later poll gets Unknown.
    m_tickets.erase(it);
    return poll;
}

} // namespace kserver
