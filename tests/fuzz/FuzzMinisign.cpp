// The minisign public key and signature readers, and the check itself. On any bytes: reading never
// crashes; a key or signature that reads, written back as minisign text, reads to the same values
// (whatever its untrusted comment says); the Base64-wrapped forms read exactly as the plain texts; a
// signature read from the bytes never verifies them under a key of ours. And with a key of ours (fixed
// seed), the bytes signed as minisign signs them verify, while the bytes with one byte more, or the
// signature with another trusted comment, do not.
#include "FuzzCheck.h"
#include "host/MinisignVerifier.h"

#include <cstdint>
#include <sodium.h>

using namespace kavro;

namespace {

QByteArray bytesOf(const unsigned char* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// "\r\n" line ends: the reader drops one "\r" before each "\n", so a comment ending in "\r" survives.
QByteArray keyText(const MinisignPublicKey& key, const QByteArray& untrusted)
{
    const QByteArray body = "Ed" + bytesOf(key.keyId.data(), 8) + bytesOf(key.key.data(), 32);
    return "untrusted comment: " + untrusted + "\r\n" + body.toBase64() + "\r\n";
}

QByteArray signatureText(const MinisignSignature& signature, const QByteArray& untrusted)
{
    const QByteArray body = QByteArray(signature.hashed ? "ED" : "Ed") + bytesOf(signature.keyId.data(), 8)
        + bytesOf(signature.signature.data(), 64);
    return "untrusted comment: " + untrusted + "\r\n" + body.toBase64()
        + "\r\ntrusted comment: " + signature.trustedComment + "\r\n"
        + bytesOf(signature.globalSignature.data(), 64).toBase64() + "\r\n";
}

bool sameSignature(const MinisignSignature& a, const MinisignSignature& b)
{
    return a.hashed == b.hashed && a.keyId == b.keyId && a.signature == b.signature
        && a.trustedComment == b.trustedComment && a.globalSignature == b.globalSignature;
}

struct OurKey {
    MinisignPublicKey publicKey;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret {};

    OurKey()
    {
        KAVRO_FUZZ_CHECK(sodium_init() >= 0);
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed {};
        for (size_t i = 0; i < seed.size(); ++i) {
            seed[i] = static_cast<unsigned char>(i * 7 + 1);
        }
        crypto_sign_seed_keypair(publicKey.key.data(), secret.data(), seed.data());
        publicKey.keyId = { 0x4b, 0x41, 0x56, 0x52, 0x4f, 0x01, 0x02, 0x03 };
    }

    // As `minisign -S` signs: over the BLAKE2b-512 hash ("ED") or the bytes themselves ("Ed"), then the
    // global signature over the signature and the trusted comment.
    MinisignSignature sign(const QByteArray& data, bool hashed, const QByteArray& comment) const
    {
        MinisignSignature result;
        result.hashed = hashed;
        result.keyId = publicKey.keyId;
        result.trustedComment = comment;
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
        if (hashed) {
            std::array<unsigned char, crypto_generichash_BYTES_MAX> hash {};
            crypto_generichash(hash.data(), hash.size(), bytes, size_t(data.size()), nullptr, 0);
            crypto_sign_detached(result.signature.data(), nullptr, hash.data(), hash.size(), secret.data());
        } else {
            crypto_sign_detached(result.signature.data(), nullptr, bytes, size_t(data.size()), secret.data());
        }
        const QByteArray global = bytesOf(result.signature.data(), 64) + comment;
        crypto_sign_detached(result.globalSignature.data(), nullptr,
            reinterpret_cast<const unsigned char*>(global.constData()), size_t(global.size()), secret.data());
        return result;
    }
};

const OurKey& ourKey()
{
    static const OurKey key;
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    const OurKey& ours = ourKey();

    // The bytes as a public key text.
    const auto key = minisign::parsePublicKey(bytes);
    const auto wrappedKey = minisign::decodeKeyText(QString::fromLatin1(bytes.toBase64()));
    KAVRO_FUZZ_CHECK(key.ok() == wrappedKey.ok());
    if (key) {
        KAVRO_FUZZ_CHECK(
            wrappedKey.value().keyId == key.value().keyId && wrappedKey.value().key == key.value().key);
        const auto again = minisign::parsePublicKey(keyText(key.value(), "rewritten"));
        KAVRO_FUZZ_CHECK(
            again && again.value().keyId == key.value().keyId && again.value().key == key.value().key);
        const QString id = key.value().keyIdText();
        KAVRO_FUZZ_CHECK(id.size() == 16);
        for (const QChar c : id) {
            KAVRO_FUZZ_CHECK((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
        }
    } else {
        KAVRO_FUZZ_CHECK(!key.error().isEmpty());
    }

    // The bytes as a signature text.
    const auto signature = minisign::parseSignature(bytes);
    const auto wrappedSignature = minisign::decodeSignatureText(QString::fromLatin1(bytes.toBase64()));
    KAVRO_FUZZ_CHECK(signature.ok() == wrappedSignature.ok());
    if (signature) {
        KAVRO_FUZZ_CHECK(sameSignature(wrappedSignature.value(), signature.value()));
        KAVRO_FUZZ_CHECK(!signature.value().trustedComment.contains('\n'));
        const auto again = minisign::parseSignature(signatureText(signature.value(), "rewritten"));
        KAVRO_FUZZ_CHECK(again && sameSignature(again.value(), signature.value()));
        KAVRO_FUZZ_CHECK(!minisign::verify(ours.publicKey, signature.value(), bytes));
        // Text that is not Latin-1 is never taken for Base64.
        KAVRO_FUZZ_CHECK(
            !minisign::decodeSignatureText(QString::fromLatin1(bytes.toBase64()) + QChar(0x4e2d)));
    }

    // The bytes as a signed file, both algorithms; the trusted comment is the bytes' first line.
    const QByteArray comment
        = bytes.left(bytes.indexOf('\n') < 0 ? 64 : bytes.indexOf('\n')).replace('\r', ' ');
    for (const bool hashed : { true, false }) {
        const MinisignSignature made = ours.sign(bytes, hashed, comment);
        KAVRO_FUZZ_CHECK(minisign::verify(ours.publicKey, made, bytes));
        const QString keyBase64 = QString::fromLatin1(keyText(ours.publicKey, "ours").toBase64());
        const QString signatureBase64 = QString::fromLatin1(signatureText(made, "ours").toBase64());
        KAVRO_FUZZ_CHECK(minisign::verifyBase64(keyBase64, signatureBase64, bytes));
        KAVRO_FUZZ_CHECK(!minisign::verify(ours.publicKey, made, bytes + 'x'));
        if (!bytes.isEmpty()) {
            KAVRO_FUZZ_CHECK(!minisign::verify(ours.publicKey, made, bytes.chopped(1)));
        }
        MinisignSignature edited = made;
        edited.trustedComment += '!';
        KAVRO_FUZZ_CHECK(!minisign::verify(ours.publicKey, edited, bytes));
    }
    return 0;
}
