// Signature checks against what the real `minisign` command makes: both algorithms accepted; another
// key, a flipped bit, an edited trusted comment rejected; malformed Base64, keys and signatures are
// errors, never crashes.
#include "UpdateTestSupport.h"
#include "host/MinisignVerifier.h"

#include <QtTest>

using namespace kavro;
using namespace kavro::test;

class TestMinisign : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void acceptsWhatMinisignSigned_data();
    void acceptsWhatMinisignSigned();
    void rejectsTampering_data();
    void rejectsTampering();
    void rejectsMalformedTexts_data();
    void rejectsMalformedTexts();
    void readsTheKeyId();

private:
    // Two independent keys are made once in `initTestCase` and shared by every row. `m_data` is
    // the payload for the tampering and malformed rows.
    std::unique_ptr<MinisignKey> m_key;
    std::unique_ptr<MinisignKey> m_otherKey;
    QByteArray m_data;
};

void TestMinisign::initTestCase()
{
    m_key = std::make_unique<MinisignKey>();
    m_otherKey = std::make_unique<MinisignKey>();
    // The whole test case stops here if either key could not be created, for example when the
    // `minisign` tool is not installed.
    QVERIFY2(m_key->valid() && m_otherKey->valid(), "minisign -G -W failed (is minisign installed?)");
    // The short line is repeated 300 times, so the payload is several thousand bytes rather than a
    // single line.
    m_data = QByteArrayLiteral("PK\x03\x04 not really a zip, but bytes all the same\n").repeated(300);
}

void TestMinisign::acceptsWhatMinisignSigned_data()
{
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("hashed (ED)") << false << QByteArray("archive bytes");
    QTest::newRow("legacy (Ed)") << true << QByteArray("archive bytes");
    // An empty file must still sign and verify in both modes.
    QTest::newRow("hashed, empty file") << false << QByteArray();
    QTest::newRow("legacy, empty file") << true << QByteArray();
}

void TestMinisign::acceptsWhatMinisignSigned()
{
    QFETCH(bool, legacy);
    QFETCH(QByteArray, data);
    // `sign` returns the full signature file text, and the check below needs it to be non-empty.
    const QByteArray signatureText = m_key->sign(data, legacy, QStringLiteral("kavro 0.0.11"));
    QVERIFY(!signatureText.isEmpty());
    const auto signature = minisign::parseSignature(signatureText);
    QVERIFY2(signature, qPrintable(why(signature)));
    // The parsed `hashed` flag must be the opposite of `legacy`, and the trusted comment must come
    // back exactly as given.
    QCOMPARE(signature.value().hashed, !legacy);
    QCOMPARE(signature.value().trustedComment, QByteArray("kavro 0.0.11"));

    // The key and the entire signature file are both passed Base64-encoded. The signature file is
    // encoded here as a whole.
    const auto verified = minisign::verifyBase64(
        m_key->publicKeyBase64(), QString::fromLatin1(signatureText.toBase64()), data);
    QVERIFY2(verified, qPrintable(why(verified)));

    // The untrusted comment is not covered by any signature: editing it changes nothing.
    QByteArray edited = signatureText;
    // The replacement depends on the default untrusted comment that `minisign` writes. The next
    // check makes sure it really matched, so that the verification below tests something.
    edited.replace("untrusted comment: signature from minisign secret key", "untrusted comment: whatever");
    QVERIFY(edited != signatureText);
    QVERIFY(minisign::verifyBase64(m_key->publicKeyBase64(), QString::fromLatin1(edited.toBase64()), data));
}

void TestMinisign::rejectsTampering_data()
{
    QTest::addColumn<QString>("tampering");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QString>("reason");
    // Every tampering is tried against both algorithms. The reason is a substring that the error
    // must contain.
    for (bool legacy : { false, true }) {
        const char* mode = legacy ? "legacy" : "hashed";
        QTest::addRow("another key, %s", mode) << "other key" << legacy << "another key";
        QTest::addRow("first bit flipped, %s", mode) << "flip first" << legacy << "does not match the file";
        QTest::addRow("last bit flipped, %s", mode) << "flip last" << legacy << "does not match the file";
        QTest::addRow("byte appended, %s", mode) << "append" << legacy << "does not match the file";
        QTest::addRow("trusted comment changed, %s", mode) << "comment" << legacy << "trusted comment";
        QTest::addRow("signature bit flipped, %s", mode)
            << "signature bit" << legacy << "does not match the file";
        QTest::addRow("global signature bit flipped, %s", mode)
            << "global bit" << legacy << "trusted comment";
        QTest::addRow("key id forged, %s", mode) << "forged id" << legacy << "does not match the file";
    }
    // Only one direction of the algorithm switch is covered: a hashed signature relabelled as
    // legacy.
    QTest::newRow("algorithm switched hashed -> legacy")
        << "switch algorithm" << false << "does not match the file";
}

void TestMinisign::rejectsTampering()
{
    QFETCH(QString, tampering);
    QFETCH(bool, legacy);
    QFETCH(QString, reason);

    QByteArray data = m_data;
    // For "other key", the signature comes from `m_otherKey` but is still checked against
    // `m_key`'s public key.
    const MinisignKey& signer = tampering == QStringLiteral("other key") ? *m_otherKey : *m_key;
    QByteArray signatureText = signer.sign(data, legacy, QStringLiteral("kavro 0.0.11"));
    QVERIFY(!signatureText.isEmpty());
    QString publicKey = m_key->publicKeyBase64();

    // The signature text has its signature line at index 1 and its global signature at index 3.
    // Both are decoded so that single bits can be flipped in binary.
    QList<QByteArray> lines = signatureText.split('\n');
    QByteArray signatureBytes = QByteArray::fromBase64(lines[1]);
    QByteArray globalBytes = QByteArray::fromBase64(lines[3]);
    if (tampering == QStringLiteral("flip first")) {
        // The first byte has its lowest bit flipped and the last byte its highest, so both ends of
        // the file are covered.
        data[0] = char(data[0] ^ 0x01);
    } else if (tampering == QStringLiteral("flip last")) {
        data[data.size() - 1] = char(data[data.size() - 1] ^ 0x80);
    } else if (tampering == QStringLiteral("append")) {
        data.append('\0');
    } else if (tampering == QStringLiteral("comment")) {
        // Only the trusted comment line changes. The global signature covers it, so the error
        // names the trusted comment.
        lines[2] = "trusted comment: kavro 0.0.12";
    } else if (tampering == QStringLiteral("signature bit")) {
        // Bytes 0 to 9 are the algorithm and key id, as the forged-id branch shows, so byte 20
        // lies inside the signature itself.
        signatureBytes[20] = char(signatureBytes[20] ^ 0x04);
    } else if (tampering == QStringLiteral("global bit")) {
        globalBytes[5] = char(globalBytes[5] ^ 0x10);
    } else if (tampering == QStringLiteral("switch algorithm")) {
        // Byte 1 changes "ED" to "Ed": the key id still matches, but the file is then checked the
        // legacy way.
        signatureBytes[1] = 'd';
    } else if (tampering == QStringLiteral("forged id")) {
        // The other key's signature relabelled with our key id: the id matches, the key does not.
        const QByteArray other = QByteArray::fromBase64(m_otherKey->sign(data, legacy).split('\n')[1]);
        signatureBytes = signatureBytes.left(10) + other.mid(10);
    }
    // All lines are re-encoded even when unchanged. Splitting on '\n' left an empty last element,
    // so the join restores the trailing newline.
    lines[1] = signatureBytes.toBase64();
    lines[3] = globalBytes.toBase64();
    signatureText = lines.join('\n');

    const auto verified
        = minisign::verifyBase64(publicKey, QString::fromLatin1(signatureText.toBase64()), data);
    QVERIFY(!verified);
    // The error text must name the expected cause, not merely report some failure.
    QVERIFY2(verified.error().contains(reason), qPrintable(why(verified)));
}

void TestMinisign::rejectsMalformedTexts_data()
{
    QTest::addColumn<QString>("publicKey"); // "good" for the real one
    QTest::addColumn<QString>("signature"); // "good" for a real one
    QTest::addColumn<QString>("reason");
    const auto b64 = [](const QByteArray& text) { return QString::fromLatin1(text.toBase64()); };
    // A well-formed key line, used only in rows where the failure lies in the surrounding
    // structure.
    const QByteArray goodKeyLine = "RWTfqw7GClm9NIYESNAUgHcDw0PKUmNLX8tyyRDwhtjwKIPlJM4Qv/+M";
    QTest::newRow("key: not Base64") << "!!!!"
                                     << "good"
                                     << "public key is not valid Base64";
    // The real key with its '=' padding removed must be rejected: padding is required.
    QTest::newRow("key: Base64 without padding") << "good-unpadded"
                                                 << "good"
                                                 << "public key is not valid Base64";
    QTest::newRow("key: empty") << ""
                                << "good"
                                << "public key is not valid Base64";
    // Text that cannot be Latin-1 fails the same Base64 check. Only the common part of the message
    // is matched.
    QTest::newRow("key: non-Latin text") << "公钥"
                                         << "good"
                                         << "not valid Base64";
    // A key text must be exactly two lines, the first starting with "untrusted comment:". One
    // line, three lines, or another prefix all fail the same way.
    QTest::newRow("key: one line") << b64("untrusted comment: x\n") << "good"
                                   << "two lines";
    QTest::newRow("key: three lines") << b64("untrusted comment: x\n" + goodKeyLine + "\nmore\n") << "good"
                                      << "two lines";
    QTest::newRow("key: no comment prefix") << b64("comment: x\n" + goodKeyLine + "\n") << "good"
                                            << "two lines";
    QTest::newRow("key: key line not Base64") << b64("untrusted comment: x\n%%%%\n") << "good"
                                              << "key line is not valid Base64";
    // A key line that decodes to too few bytes is reported as the wrong length.
    QTest::newRow("key: key line too short") << b64("untrusted comment: x\nRWTfqw7GClm9NIYE\n") << "good"
                                             << "wrong length";
    // Two algorithm bytes plus 40 give 42 bytes. That passes the length check, so the algorithm
    // check is the one that fails.
    QTest::newRow("key: other algorithm")
        << b64("untrusted comment: x\n" + QByteArray("Xx" + QByteArray(40, 'k')).toBase64() + "\n") << "good"
        << "not an Ed25519";
    QTest::newRow("signature: not Base64") << "good"
                                           << "@@@"
                                           << "signature is not valid Base64";
    QTest::newRow("signature: empty") << "good"
                                      << ""
                                      << "signature is not valid Base64";
    // A signature needs four lines, the third starting with "trusted comment:".
    QTest::newRow("signature: two lines") << "good" << b64("untrusted comment: a\nRUQ=\n") << "four lines";
    QTest::newRow("signature: no trusted prefix")
        << "good" << b64("untrusted comment: a\nRUQ=\ncomment: b\nAAAA\n") << "four lines";
    QTest::newRow("signature: line not Base64")
        << "good" << b64("untrusted comment: a\n***\ntrusted comment: b\nAAAA\n")
        << "signature line is not valid Base64";
    // Four well-formed lines with a signature line far too short for the length check.
    QTest::newRow("signature: line too short")
        << "good" << b64("untrusted comment: a\nRUQ=\ntrusted comment: b\nAAAA\n") << "wrong length";
    // Two bytes plus 72 give a signature line of accepted length, and a 64-byte global signature,
    // so only the unknown algorithm is left to fail.
    QTest::newRow("signature: unknown algorithm")
        << "good"
        << b64("untrusted comment: a\n" + QByteArray("XY" + QByteArray(72, 's')).toBase64()
               + "\ntrusted comment: b\n" + QByteArray(64, 'g').toBase64() + "\n")
        << "unknown algorithm";
    // "ED" passes the algorithm check, so the error moves on to the undecodable global signature.
    QTest::newRow("signature: global signature not Base64")
        << "good"
        << b64("untrusted comment: a\n" + QByteArray("ED" + QByteArray(72, 's')).toBase64()
               + "\ntrusted comment: b\n#\n")
        << "global signature is not valid Base64";
    // The global signature is 63 bytes, one short of the 64 that are accepted.
    QTest::newRow("signature: global signature short")
        << "good"
        << b64("untrusted comment: a\n" + QByteArray("ED" + QByteArray(72, 's')).toBase64()
               + "\ntrusted comment: b\n" + QByteArray(63, 'g').toBase64() + "\n")
        << "global signature has the wrong length";
}

void TestMinisign::rejectsMalformedTexts()
{
    QFETCH(QString, publicKey);
    QFETCH(QString, signature);
    QFETCH(QString, reason);
    if (publicKey == QStringLiteral("good"))
        publicKey = m_key->publicKeyBase64();
    if (publicKey == QStringLiteral("good-unpadded")) {
        publicKey = m_key->publicKeyBase64();
        // This guards that the real key has padding to strip. Otherwise this row would test a
        // valid key.
        QVERIFY(publicKey.endsWith(u'='));
        while (publicKey.endsWith(u'='))
            publicKey.chop(1);
    }
    if (signature == QStringLiteral("good"))
        signature = m_key->signatureBase64(m_data);
    const auto verified = minisign::verifyBase64(publicKey, signature, m_data);
    QVERIFY(!verified);
    QVERIFY2(verified.error().contains(reason), qPrintable(why(verified)));
}

void TestMinisign::readsTheKeyId()
{
    // minisign names the key id in the .pub comment; the parsed id must print the same.
    const QByteArray text = m_key->publicKeyText();
    // Reads the .pub text that `minisign` wrote, comment line included.
    const auto key = minisign::parsePublicKey(text);
    QVERIFY2(key, qPrintable(why(key)));
    QVERIFY2(text.startsWith("untrusted comment: minisign public key " + key.value().keyIdText().toLatin1()),
        text.constData());
    // The Base64 form of the whole .pub text is 152 characters, which pins the text's length as
    // `minisign` writes it.
    QCOMPARE(m_key->publicKeyBase64().size(), 152);
}

QTEST_GUILESS_MAIN(TestMinisign)
#include "TestMinisign.moc"
