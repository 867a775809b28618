// Release manifests as the update check reads them: semantic versions (leading "v"s, pre-release and
// build precedence), RFC 3339 publication times, and the platform entry versus the top level.
#include "host/SemanticVersion.h"
#include "host/UpdateManifest.h"

#include <QtTest>

using namespace kavro;

namespace {
// Gives a failed result's error text, or an empty string on success, for use in failure messages.
template <typename R> QString why(const R& result)
{
    return result.ok() ? QString() : result.error();
}
} // namespace

// Pure parsing tests: no network or files are involved, only SemanticVersion, isRfc3339DateTime
// and UpdateManifest.
class TestUpdateManifest : public QObject {
    Q_OBJECT
private slots:
    void parsesVersions_data();
    void parsesVersions();
    void ordersVersions_data();
    void ordersVersions();
    void readsPublicationTimes_data();
    void readsPublicationTimes();
    void readsManifests_data();
    void readsManifests();
};

void TestUpdateManifest::parsesVersions_data()
{
    QTest::addColumn<QString>("text");
    // Otherwise this is the text toString must give back, with the leading lowercase "v"s removed.
    QTest::addColumn<QString>("normal"); // empty: does not parse
    QTest::newRow("plain") << "0.0.11"
                           << "0.0.11";
    QTest::newRow("one v") << "v0.0.11"
                           << "0.0.11";
    // Any number of leading lowercase "v"s is stripped, while the capital V row below is refused.
    QTest::newRow("many v") << "vvv1.2.3"
                            << "1.2.3";
    QTest::newRow("pre-release") << "0.0.11-beta.1"
                                 << "0.0.11-beta.1";
    QTest::newRow("build") << "1.0.0+exp.sha.5114f85"
                           << "1.0.0+exp.sha.5114f85";
    QTest::newRow("both") << "v1.0.0-rc.1+build.7"
                          << "1.0.0-rc.1+build.7";
    // Hyphens are allowed inside identifiers, and a lone "-" is itself an identifier.
    QTest::newRow("hyphen in pre-release") << "1.0.0-x-y-z.-"
                                           << "1.0.0-x-y-z.-";
    QTest::newRow("capital V") << "V1.0.0"
                               << "";
    QTest::newRow("two parts") << "1.2"
                               << "";
    QTest::newRow("four parts") << "1.2.3.4"
                                << "";
    // Leading zeros are refused in the three core numbers and in numeric pre-release identifiers,
    // but the build row below allows them.
    QTest::newRow("leading zero") << "01.2.3"
                                  << "";
    QTest::newRow("leading zero in numeric pre-release") << "1.2.3-01"
                                                         << "";
    QTest::newRow("leading zero in build is fine") << "1.2.3+01"
                                                   << "1.2.3+01";
    // Two dots in a row make an empty identifier, which is refused, just as an empty build after
    // "+" is.
    QTest::newRow("empty pre-release identifier") << "1.2.3-a..b"
                                                  << "";
    QTest::newRow("empty build") << "1.2.3+"
                                 << "";
    QTest::newRow("bad character") << "1.2.3-a_b"
                                   << "";
    QTest::newRow("space") << " 1.2.3"
                           << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only v") << "v"
                            << "";
    QTest::newRow("negative") << "1.-2.3"
                              << "";
    // This value is above 18,446,744,073,709,551,615, the largest 64-bit unsigned integer, and
    // must be refused rather than parsed as some other number.
    QTest::newRow("overflow") << "99999999999999999999.0.0"
                              << "";
}

void TestUpdateManifest::parsesVersions()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    const auto version = SemanticVersion::parse(text);
    // An empty normal form means parse must fail; otherwise the round trip through toString must
    // match exactly.
    if (normal.isEmpty()) {
        QVERIFY2(!version, qPrintable(text));
    } else {
        QVERIFY2(version, qPrintable(text));
        QCOMPARE(version->toString(), normal);
    }
}

void TestUpdateManifest::ordersVersions_data()
{
    QTest::addColumn<QString>("lower");
    // Otherwise lower must sort strictly below higher.
    QTest::addColumn<QString>("higher"); // equal to `lower` when they compare equal
    QTest::newRow("patch") << "0.0.10"
                           << "0.0.11";
    // Compared as numbers: 9 < 10, even though "9" sorts after "10" as text.
    QTest::newRow("numeric not textual") << "0.0.9"
                                         << "0.0.10";
    QTest::newRow("minor over patch") << "0.0.99"
                                      << "0.1.0";
    QTest::newRow("major") << "1.99.99"
                           << "2.0.0";
    // A pre-release sorts below its own release but above any older release.
    QTest::newRow("beta above older release") << "0.0.10"
                                              << "0.0.11-beta.1";
    QTest::newRow("beta below its release") << "0.0.11-beta.1"
                                            << "0.0.11";
    // Standard pre-release precedence: a longer identifier list wins when the shorter is a prefix,
    // numeric identifiers sort below alphanumeric ones, and numbers compare by value (2 < 11).
    QTest::newRow("alpha < alpha.1") << "1.0.0-alpha"
                                     << "1.0.0-alpha.1";
    QTest::newRow("alpha.1 < alpha.beta") << "1.0.0-alpha.1"
                                          << "1.0.0-alpha.beta";
    QTest::newRow("alpha.beta < beta") << "1.0.0-alpha.beta"
                                       << "1.0.0-beta";
    QTest::newRow("beta < beta.2") << "1.0.0-beta"
                                   << "1.0.0-beta.2";
    QTest::newRow("beta.2 < beta.11") << "1.0.0-beta.2"
                                      << "1.0.0-beta.11";
    QTest::newRow("beta.11 < rc.1") << "1.0.0-beta.11"
                                    << "1.0.0-rc.1";
    QTest::newRow("numeric below alphanumeric") << "1.0.0-1"
                                                << "1.0.0-a";
    // Build metadata takes part in ordering here: none sorts below some, and numeric builds
    // compare by value (2 < 10).
    QTest::newRow("no build below build") << "1.0.0"
                                          << "1.0.0+1";
    QTest::newRow("build numeric") << "1.0.0+2"
                                   << "1.0.0+10";
    // The pre-release decides first: rc.1 with build 99 still sorts below the plain release with
    // build 1.
    QTest::newRow("pre-release decides before build") << "1.0.0-rc.1+99"
                                                      << "1.0.0+1";
    QTest::newRow("leading v is the same version") << "v0.0.11"
                                                   << "0.0.11";
    // Pre-release numbers of 20 and 21 digits must still parse and compare by value, although a
    // core number that size is refused.
    QTest::newRow("huge pre-release numbers") << "1.0.0-99999999999999999999"
                                              << "1.0.0-100000000000000000000";
}

void TestUpdateManifest::ordersVersions()
{
    QFETCH(QString, lower);
    QFETCH(QString, higher);
    const auto a = SemanticVersion::parse(lower);
    const auto b = SemanticVersion::parse(higher);
    QVERIFY(a && b);
    // Rows whose normalized texts match, such as "v0.0.11" and "0.0.11", must satisfy == with
    // neither < holding.
    if (a->toString() == b->toString()) {
        QVERIFY(*a == *b);
        QVERIFY(!(*a < *b) && !(*b < *a));
        return;
    }
    // Checks both < and >, and that == is false, so the operators agree with each other.
    QVERIFY2(*a < *b, qPrintable(lower + " < " + higher));
    QVERIFY2(*b > *a, qPrintable(higher + " > " + lower));
    QVERIFY(!(*a == *b));
}

void TestUpdateManifest::readsPublicationTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("utc") << "2023-02-01T08:00:00Z" << true;
    QTest::newRow("fraction") << "2023-02-01T08:00:00.123456Z" << true;
    QTest::newRow("offset") << "2023-02-01T08:00:00+08:00" << true;
    QTest::newRow("negative offset") << "2023-02-01T08:00:00-05:30" << true;
    // A lowercase t and z are accepted the same as T and Z.
    QTest::newRow("lower-case t and z") << "2023-02-01t08:00:00z" << true;
    QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << true;
    // Second 60 is accepted for a leap second; the leap-day row above checks that February 29
    // exists in 2024.
    QTest::newRow("leap second") << "2016-12-31T23:59:60Z" << true;
    QTest::newRow("date without time") << "2023-02-01" << false;
    QTest::newRow("no offset") << "2023-02-01T08:00:00" << false;
    QTest::newRow("space separator") << "2023-02-01 08:00:00Z" << false;
    QTest::newRow("no seconds") << "2023-02-01T08:00Z" << false;
    QTest::newRow("month 13") << "2023-13-01T08:00:00Z" << false;
    // The shape is right, but February 29 does not exist in 2023, so the calendar is checked as
    // well as the digits.
    QTest::newRow("Feb 29 in a common year") << "2023-02-29T08:00:00Z" << false;
    QTest::newRow("hour 24") << "2023-02-01T24:00:00Z" << false;
    // The offset needs its colon, and the trailing-space row below shows that the whole string
    // must match.
    QTest::newRow("offset without colon") << "2023-02-01T08:00:00+0800" << false;
    QTest::newRow("empty fraction") << "2023-02-01T08:00:00.Z" << false;
    QTest::newRow("trailing text") << "2023-02-01T08:00:00Z " << false;
    QTest::newRow("human form") << "Feb 1, 2023" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdateManifest::readsPublicationTimes()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // This same function is what TestUpdateRelease::checkDate compares the release tool against.
    QCOMPARE(isRfc3339DateTime(text), valid);
}

void TestUpdateManifest::readsManifests_data()
{
    QTest::addColumn<QByteArray>("body");
    // A target is always looked up for windows-x86_64, so each row describes what that lookup
    // yields.
    QTest::addColumn<QString>("expected"); // "<version> <url>" of windows-x86_64, or "error: <part of text>"
    // A platform entry with its own url and signature, used in several rows.
    const QByteArray entry = R"({"url":"https://r.example/k.zip","signature":"c2ln"})";
    QTest::newRow("platforms") << QByteArray(R"({"version":"0.0.11","platforms":{"windows-x86_64":)" + entry
        + "}}") << "0.0.11 https://r.example/k.zip";
    // When "version" is absent, "name" is used instead, with its leading "v" stripped.
    QTest::newRow("name instead of version")
        << QByteArray(R"({"name":"v0.0.12","platforms":{"windows-x86_64":)" + entry + "}}")
        << "0.0.12 https://r.example/k.zip";
    QTest::newRow("top level") << QByteArray(
        R"({"version":"0.0.11","url":"https://r.example/t.zip","signature":"c2ln"})")
                               << "0.0.11 https://r.example/t.zip";
    // The platform entry is used even though the top level has its own url and signature.
    QTest::newRow("platforms win over top level") << QByteArray(
        R"({"version":"1.0.0","url":"https://r.example/t.zip","signature":"x","platforms":{"windows-x86_64":)"
        + entry + "}}") << "1.0.0 https://r.example/k.zip";
    // The error names the platform that is missing.
    QTest::newRow("missing platform")
        << QByteArray(R"({"version":"0.0.11","platforms":{"darwin-aarch64":)" + entry + "}}")
        << "error: windows-x86_64";
    QTest::newRow("neither platforms nor url")
        << QByteArray(R"({"version":"0.0.11","signature":"x"})") << "error: no url";
    QTest::newRow("no signature") << QByteArray(R"({"version":"0.0.11","url":"https://r.example/t.zip"})")
                                  << "error: no signature";
    // The url must be absolute and valid; both a relative path and a host containing a space are
    // refused.
    QTest::newRow("relative url") << QByteArray(R"({"version":"0.0.11","url":"k.zip","signature":"x"})")
                                  << "error: not a valid";
    QTest::newRow("broken url") << QByteArray(
        R"({"version":"0.0.11","url":"https://exa mple/k.zip","signature":"x"})")
                                << "error: not a valid";
    // pub_date must be a full RFC 3339 date and time; a date alone fails the whole manifest.
    QTest::newRow("date without time") << QByteArray(
        R"({"version":"0.0.11","pub_date":"2023-02-01","url":"https://r.example/t.zip","signature":"x"})")
                                       << "error: pub_date";
    QTest::newRow("date with time") << QByteArray(
        R"({"version":"0.0.11","pub_date":"2023-02-01T08:00:00Z","url":"https://r.example/t.zip","signature":"x"})")
                                    << "0.0.11 https://r.example/t.zip";
    QTest::newRow("no version") << QByteArray(R"({"url":"https://r.example/t.zip","signature":"x"})")
                                << "error: no version";
    QTest::newRow("unparsable version")
        << QByteArray(R"({"version":"latest","url":"https://r.example/t.zip","signature":"x"})")
        << "error: not a semantic version";
    // A number is not taken as a version: the field must be a JSON string.
    QTest::newRow("numeric version") << QByteArray(
        R"({"version":11,"url":"https://r.example/t.zip","signature":"x"})")
                                     << "error: no version";
    QTest::newRow("not json") << QByteArray("<html>hello</html>") << "error: not JSON";
    QTest::newRow("empty body") << QByteArray() << "error: not JSON";
    QTest::newRow("array") << QByteArray("[]") << "error: not a JSON object";
    // with_elevated_task must be a JSON boolean; the string "yes" is refused.
    QTest::newRow("elevated task not boolean") << QByteArray(
        R"({"version":"0.0.11","url":"https://r.example/t.zip","signature":"x","with_elevated_task":"yes"})")
                                               << "error: with_elevated_task";
}

void TestUpdateManifest::readsManifests()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const auto manifest = UpdateManifest::parse(body);
    // A parse failure becomes a failed target, so manifest errors and platform errors are checked
    // the same way.
    Result<UpdateTarget> target = manifest ? manifest.value().target(QStringLiteral("windows-x86_64"))
                                           : Result<UpdateTarget>::failure(manifest.error());
    if (expected.startsWith(QStringLiteral("error: "))) {
        QVERIFY2(!target, qPrintable(expected));
        // mid(7) drops the 7 characters of "error: ", leaving the text that must appear in the
        // error.
        QVERIFY2(target.error().contains(expected.mid(7)), qPrintable(why(target)));
        return;
    }
    QVERIFY2(target, qPrintable(why(target)));
    QCOMPARE(manifest.value().version.toString() + u' ' + target.value().url.toString(), expected);
}

QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "TestUpdateManifest.moc"
