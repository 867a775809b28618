#pragma once
// Verification of minisign signatures with libsodium, for update archives and the release tooling.
//
// Public key text: "untrusted comment: ..." and a Base64 line of "Ed" + 8-byte key id + 32-byte
// Ed25519 key. Signature text: "untrusted comment: ...", a Base64 line of the algorithm ("ED": Ed25519
// over the BLAKE2b-512 hash of the file, today's default; "Ed": Ed25519 over the file itself, legacy)
// + 8-byte key id + 64-byte signature, "trusted comment: ...", and a Base64 line of the global
// signature over the signature bytes followed by the trusted comment.
//
// The configuration and the manifest carry both texts Base64-encoded once more (standard alphabet,
// padded); decodeKeyText/decodeSignatureText take those. Every malformed input is an error text,
// never a crash. All functions are safe to call from any thread.
#include "host/Result.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace kavro {

struct MinisignPublicKey {
    std::array<unsigned char, 8> keyId {};
    std::array<unsigned char, 32> key {};

    // The key id as minisign prints it (16 upper-case hex digits, most significant byte first).
    QString keyIdText() const;
};

struct MinisignSignature {
    bool hashed = true; // "ED" (prehashed) or "Ed" (legacy)
    std::array<unsigned char, 8> keyId {};
    std::array<unsigned char, 64> signature {};
    QByteArray trustedComment; // the text after "trusted comment: "
    std::array<unsigned char, 64> globalSignature {};
};

namespace minisign {

// The two-line public key text / the four-line signature text.
Result<MinisignPublicKey> parsePublicKey(const QByteArray& text);
Result<MinisignSignature> parseSignature(const QByteArray& text);

// The same, from the Base64 of the text (as KAVRO_UPDATE_PUBLIC_KEY and the manifest give them).
Result<MinisignPublicKey> decodeKeyText(const QString& base64);
Result<MinisignSignature> decodeSignatureText(const QString& base64);

// Key id match, the signature over `data` (its BLAKE2b-512 hash for "ED"), then the global signature.
Result<Unit> verify(const MinisignPublicKey& key, const MinisignSignature& signature, const QByteArray& data);

// Decodes both texts and verifies: what the update install and kavro-update-verify run.
Result<Unit> verifyBase64(
    const QString& publicKeyBase64, const QString& signatureBase64, const QByteArray& data);

} // namespace minisign
} // namespace kavro
