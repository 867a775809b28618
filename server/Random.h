#pragma once
// Secrets and codes from the operating system's cryptographic random source (libsodium's
// randombytes, backed by getrandom on Linux). Never std::rand or a seeded engine.
#include <cstddef>
#include <string>

namespace kserver {

// `bytes` random bytes as lower-case hex (2 × bytes characters).
std::string randomHex(std::size_t bytes);
// `count` decimal digits, each uniformly distributed.
std::string randomDigits(std::size_t count);
// A random version-4 UUID in its usual 8-4-4-4-12 form.
std::string randomUuid();
// BLAKE2b-256 of `text` as hex: what the database keeps instead of a session token.
std::string secretDigest(const std::string& text);

} // namespace kserver
