#pragma once
// Runs the event loop until a condition holds, for tests that wait on real sockets, processes or
// threads (virtual time does not apply there). False when `timeoutMs` passed first; a test may also
// check that something does NOT happen within a short time with QVERIFY(!waitFor(..., 200)).
#include <functional>

namespace kavro::test {

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace kavro::test
