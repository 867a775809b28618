#pragma once
// The SMS codes handed out and not yet used, in memory. Every call takes the current time in
// milliseconds, so the rules (5 minutes of validity, 5 wrong tries, 60 s between sends to one
// number) are tested without waiting. Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kserver {

class SmsCodeBook {
public:
    static constexpr std::int64_t kLifetimeMs = 5 * 60 * 1000;
    static constexpr std::int64_t kResendIntervalMs = 60 * 1000;
    static constexpr int kMaxWrongTries = 5;

    struct Issue {
        bool issued = false;
        std::int64_t waitMs = 0; // when refused: how long until a new code may be sent
    };
    // Remembers `code` for `phone` unless a code was sent to that number less than 60 s ago.
    Issue issue(const std::string& phone, const std::string& code, std::int64_t nowMs);

    enum class Check { Ok, Wrong, TooManyTries, Expired, NoCode };
    struct Verdict {
        Check check = Check::NoCode;
        int triesLeft = 0;
    };
    // A right code is used up; the fifth wrong one discards the code; an expired one is discarded.
    Verdict verify(const std::string& phone, const std::string& code, std::int64_t nowMs);

    std::size_t size() const;

private:
    struct Entry {
        std::string code; // empty once used or discarded (the send time still counts)
        std::int64_t sentAtMs = 0;
        int wrongTries = 0;
    };
    void prune(std::int64_t nowMs);

    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};

} // namespace kserver
