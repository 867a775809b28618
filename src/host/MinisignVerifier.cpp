/*
 * Parses minisign key and signature texts into fixed-size byte arrays and checks them with
 * libsodium. decodeKeyText and decodeSignatureText strip one outer Base64 layer and pass the text
 * to parsePublicKey or parseSignature. Those split it into lines, decode the inner Base64 and
 * slice the bytes at fixed offsets. verify needs equal key ids, then checks the Ed25519 signature
 * over the data or its BLAKE2b hash, then the global signature. verifyBase64 chains these steps
 * and returns the first failing step's error text.
 */
#include "host/MinisignVerifier.h"

#include <QList>
#include <sodium.h>

namespace kavro::minisign {

namespace {

bool ensureSodium()
{
    // sodium_init() is thread-safe and returns 1 when it had already run.
    static const bool ready = sodium_init() >= 0;
    // Every libsodium use in verify passes this guard. A failed init is remembered and reported as
    // an error, not retried.
    return ready;
}

// Strict standard Base64 with padding; whitespace around the whole text is tolerated.
std::optional<QByteArray> decodeBase64(QByteArray text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Sized for the largest result: every 4 characters give 3 bytes, plus 3 spare. Example: 56
    // characters reserve 45 bytes, of which a public key line uses 42.
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    size_t length = 0;
    // The ignore argument is null, so any character outside the alphabet fails, whitespace inside
    // the text included. libsodium reports the decoded length, and the buffer is cut to it.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), text.constData(),
            size_t(text.size()), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    out.truncate(qsizetype(length));
    return out;
}

// Lines without their "\n" (and a "\r" before it); a final newline does not make an extra line.
QList<QByteArray> splitLines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    // Example: "a\r\nb\n" splits into "a\r", "b", "" and yields "a", "b". Only one trailing empty
    // piece is dropped, so text ending in two newlines fails the line counts.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

const QByteArray kUntrusted = QByteArrayLiteral("untrusted comment: ");
const QByteArray kTrusted = QByteArrayLiteral("trusted comment: ");

} // namespace

Result<MinisignPublicKey> parsePublicKey(const QByteArray& text)
{
    using R = Result<MinisignPublicKey>;
    const QList<QByteArray> lines = splitLines(text);
    if (lines.size() != 2 || !lines[0].startsWith(kUntrusted))
        return R::failure(QStringLiteral("the public key is not a minisign public key (two lines expected)"));
    const auto bytes = decodeBase64(lines[1]);
    if (!bytes)
        return R::failure(QStringLiteral("the public key's key line is not valid Base64"));
    // 42 bytes: 2 algorithm bytes, then 8 key id bytes at offset 2, then 32 key bytes at offset
    // 10.
    if (bytes->size() != 42)
        return R::failure(QStringLiteral("the public key's key line has the wrong length"));
    if (!bytes->startsWith("Ed"))
        return R::failure(QStringLiteral("the public key is not an Ed25519 minisign key"));
    MinisignPublicKey key;
    std::copy_n(bytes->constData() + 2, 8, key.keyId.begin());
    std::copy_n(bytes->constData() + 10, 32, key.key.begin());
    return R::success(key);
}

Result<MinisignSignature> parseSignature(const QByteArray& text)
{
    using R = Result<MinisignSignature>;
    const QList<QByteArray> lines = splitLines(text);
    if (lines.size() != 4 || !lines[0].startsWith(kUntrusted) || !lines[2].startsWith(kTrusted))
        return R::failure(QStringLiteral("the signature is not a minisign signature (four lines expected)"));
    const auto bytes = decodeBase64(lines[1]);
    if (!bytes)
        return R::failure(QStringLiteral("the signature line is not valid Base64"));
    // 74 bytes: 2 algorithm bytes, 8 key id bytes at offset 2, 64 signature bytes at offset 10.
    // The trusted comment keeps the raw bytes after its prefix.
    if (bytes->size() != 74)
        return R::failure(QStringLiteral("the signature line has the wrong length"));
    MinisignSignature signature;
    if (bytes->startsWith("ED"))
        signature.hashed = true;
    else if (bytes->startsWith("Ed"))
        signature.hashed = false;
    else
        return R::failure(QStringLiteral("the signature uses an unknown algorithm"));
    std::copy_n(bytes->constData() + 2, 8, signature.keyId.begin());
    std::copy_n(bytes->constData() + 10, 64, signature.signature.begin());
    signature.trustedComment = lines[2].mid(kTrusted.size());
    const auto global = decodeBase64(lines[3]);
    if (!global)
        return R::failure(QStringLiteral("the global signature is not valid Base64"));
    if (global->size() != 64)
        return R::failure(QStringLiteral("the global signature has the wrong length"));
    std::copy_n(global->constData(), 64, signature.globalSignature.begin());
    return R::success(signature);
}

Result<MinisignPublicKey> decodeKeyText(const QString& base64)
{
    const auto text = decodeBase64(base64.toLatin1());
    // Comparing the Latin-1 and UTF-8 encodings refuses any non-ASCII character, which toLatin1
    // would turn into other bytes before decoding.
    if (!text || base64.toLatin1() != base64.toUtf8())
        return Result<MinisignPublicKey>::failure(QStringLiteral("the public key is not valid Base64"));
    return parsePublicKey(*text);
}

Result<MinisignSignature> decodeSignatureText(const QString& base64)
{
    const auto text = decodeBase64(base64.toLatin1());
    if (!text || base64.toLatin1() != base64.toUtf8())
        return Result<MinisignSignature>::failure(QStringLiteral("the signature is not valid Base64"));
    return parseSignature(*text);
}

Result<Unit> verify(const MinisignPublicKey& key, const MinisignSignature& signature, const QByteArray& data)
{
    using R = Result<Unit>;
    if (!ensureSodium())
        return R::failure(QStringLiteral("the signature check could not start (libsodium)"));
    if (signature.keyId != key.keyId)
        return R::failure(QStringLiteral("the signature was made with another key"));

    bool valid = false;
    if (signature.hashed) {
        // For "ED" the data is hashed to crypto_generichash_BYTES_MAX (64) bytes without a key,
        // and the signature is checked over that hash instead of the file.
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash {};
        crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.constData()),
            size_t(data.size()), nullptr, 0);
        valid = crypto_sign_verify_detached(
                    signature.signature.data(), hash.data(), hash.size(), key.key.data())
            == 0;
    } else {
        valid = crypto_sign_verify_detached(signature.signature.data(),
                    reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
                    key.key.data())
            == 0;
    }
    if (!valid)
        return R::failure(QStringLiteral("the signature does not match the file"));

    // The global signature covers the 64 signature bytes followed by the trusted comment. A
    // changed comment therefore fails even when the file's signature matched.
    QByteArray global(
        reinterpret_cast<const char*>(signature.signature.data()), int(signature.signature.size()));
    global += signature.trustedComment;
    if (crypto_sign_verify_detached(signature.globalSignature.data(),
            reinterpret_cast<const unsigned char*>(global.constData()), size_t(global.size()), key.key.data())
        != 0)
        return R::failure(
            QStringLiteral("the signature's trusted comment does not match its global signature"));
    return R::success(Unit {});
}

Result<Unit> verifyBase64(
    const QString& publicKeyBase64, const QString& signatureBase64, const QByteArray& data)
{
    const auto key = decodeKeyText(publicKeyBase64);
    if (!key)
        return Result<Unit>::failure(key.error());
    const auto signature = decodeSignatureText(signatureBase64);
    if (!signature)
        return Result<Unit>::failure(signature.error());
    return verify(key.value(), signature.value(), data);
}

} // namespace kavro::minisign

namespace kavro {

QString MinisignPublicKey::keyIdText() const
{
    QString text;
    // Bytes are read from last to first, so key id bytes 01 02 … 08 print as "0807060504030201".
    for (auto it = keyId.rbegin(); it != keyId.rend(); ++it)
        text += QStringLiteral("%1").arg(*it, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

} // namespace kavro
