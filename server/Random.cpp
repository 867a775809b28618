/*
 * Draws random bytes from libsodium and formats them as hex, decimal digits or a version-4 UUID,
 * and hashes secrets with libsodium's generic hash. Every public function first calls
 * ensureSodium, which initialises the library once per process.
 */
#include "Random.h"

#include <sodium.h>
#include <stdexcept>
#include <vector>

namespace kserver {

namespace {

void ensureSodium()
{
    // The static is set once, even with many threads. sodium_init returns 1 when the library is
    // already set up and -1 on failure, so a failure throws on every later call too.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

std::string toHex(const unsigned char* data, std::size_t size)
{
    // One extra byte holds the terminator that sodium_bin2hex writes; the resize below cuts it
    // off.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.resize(size * 2);
    return hex;
}

} // namespace

std::string randomHex(std::size_t bytes)
{
    ensureSodium();
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return toHex(buffer.data(), buffer.size());
}

std::string randomDigits(std::size_t count)
{
    ensureSodium();
    std::string digits;
    digits.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // randombytes_uniform(10) gives each digit with equal chance, without the bias of a random
        // byte taken modulo 10.
        digits.push_back(static_cast<char>('0' + randombytes_uniform(10)));
    }
    return digits;
}

std::string randomUuid()
{
    ensureSodium();
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // Sets the version nibble to 4 and the top two variant bits to 10. The 32 hex characters are
    // then split 8-4-4-4-12.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    const std::string hex = toHex(b, sizeof b);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-'
        + hex.substr(20);
}

std::string secretDigest(const std::string& text)
{
    ensureSodium();
    unsigned char out[32];
    crypto_generichash(
        out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    return toHex(out, sizeof out);
}

} // namespace kserver
