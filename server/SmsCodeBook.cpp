/*
 * Tracks one SMS code per phone number in a map guarded by a mutex. issue records a code and its
 * send time once the resend check passes, and verify uses the code up while counting wrong tries.
 * A code is cleared rather than its entry erased, so the send time keeps limiting resends until
 * prune removes the entry.
 */
#include "SmsCodeBook.h"

namespace kserver {

void SmsCodeBook::prune(std::int64_t nowMs)
{
    // Entries are kept for the longer of the two periods (5 minutes with these values), so neither
    // the validity check nor the resend check loses its entry too early.
    const std::int64_t keepFor = kLifetimeMs > kResendIntervalMs ? kLifetimeMs : kResendIntervalMs;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (nowMs - it->second.sentAtMs >= keepFor) {
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

SmsCodeBook::Issue SmsCodeBook::issue(const std::string& phone, const std::string& code, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    prune(nowMs);
    if (auto it = m_entries.find(phone); it != m_entries.end()) {
        const std::int64_t since = nowMs - it->second.sentAtMs;
        if (since < kResendIntervalMs) {
            // Example: if a code was sent at 0 ms and another is asked for at 20000 ms, the
            // request is refused with waitMs 40000.
            return { false, kResendIntervalMs - since };
        }
    }
    // Replacing the entry also resets wrongTries to 0.
    m_entries[phone] = Entry { code, nowMs, 0 };
    return { true, 0 };
}

SmsCodeBook::Verdict SmsCodeBook::verify(
    const std::string& phone, const std::string& code, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    // verify does not prune; it tests expiry itself against sentAtMs.
    auto it = m_entries.find(phone);
    if (it == m_entries.end() || it->second.code.empty()) {
        return { Check::NoCode, 0 };
    }
    Entry& entry = it->second;
    if (nowMs - entry.sentAtMs >= kLifetimeMs) {
        entry.code.clear();
        return { Check::Expired, 0 };
    }
    if (entry.code == code) {
        entry.code.clear();
        return { Check::Ok, 0 };
    }
    ++entry.wrongTries;
    if (entry.wrongTries >= kMaxWrongTries) {
        entry.code.clear();
        return { Check::TooManyTries, 0 };
    }
    // After the first wrong try triesLeft is 4. The fifth wrong try returns TooManyTries above
    // instead.
    return { Check::Wrong, kMaxWrongTries - entry.wrongTries };
}

std::size_t SmsCodeBook::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace kserver
