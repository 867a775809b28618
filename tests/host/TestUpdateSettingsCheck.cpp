// The configuration check of the update settings (cmake/UpdateSettingsCheck.cmake, run by every build
// and made fatal by KAVRO_RELEASE_PACKAGE, which scripts/build-windows.sh --release sets): a release
// package with no public key or a plain-http manifest on another machine is refused naming the
// setting; a developer build warns and goes on.
#include <QProcess>
#include <QtTest>

// Runs the settings check script as a separate cmake -P process for each row, then judges its exit
// code and merged output.
class TestUpdateSettingsCheck : public QObject {
    Q_OBJECT
private slots:
    void judgesTheSettings_data();
    void judgesTheSettings();
};

void TestUpdateSettingsCheck::judgesTheSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("release");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("named"); // the setting the output names; empty: no message at all

    // Any non-blank text serves as the key here; only empty or blank keys are refused in these
    // rows.
    const QString key = QStringLiteral("UldTbWluaXNpZ24ga2V5");
    const QString https = QStringLiteral("https://releases.example.com/teleprompter/latest.json");
    QTest::newRow("release, https and a key") << key << https << true << 0 << QString();
    QTest::newRow("release, loopback http (the tests)")
        << key << "http://127.0.0.1:8787/teleprompter/latest.json" << true << 0 << QString();
    QTest::newRow("release, IPv6 loopback")
        << key << "http://[::1]:8787/latest.json" << true << 0 << QString();
    QTest::newRow("release, no key") << "" << https << true << 1 << "KAVRO_UPDATE_PUBLIC_KEY";
    // A key made only of spaces counts as no key.
    QTest::newRow("release, blank key") << "  " << https << true << 1 << "KAVRO_UPDATE_PUBLIC_KEY";
    QTest::newRow("release, http to another machine")
        << key << "http://releases.example.com/latest.json" << true << 1 << "KAVRO_UPDATE_MANIFEST_URL";
    QTest::newRow("release, http to a LAN address")
        << key << "http://192.168.1.10/latest.json" << true << 1 << "KAVRO_UPDATE_MANIFEST_URL";
    // The scheme is compared without regard to case, so HTTP is still plain http.
    QTest::newRow("release, upper-case HTTP")
        << key << "HTTP://releases.example.com/x" << true << 1 << "KAVRO_UPDATE_MANIFEST_URL";
    // The loopback exception matches the whole host name, so a name that merely begins with
    // localhost is refused.
    QTest::newRow("release, loopback look-alike")
        << key << "http://localhost.example.com/x" << true << 1 << "KAVRO_UPDATE_MANIFEST_URL";
    // The same faults in a developer build still name the setting, but the script exits with 0.
    QTest::newRow("developer, no key: warns") << "" << https << false << 0 << "KAVRO_UPDATE_PUBLIC_KEY";
    QTest::newRow("developer, http elsewhere: warns")
        << key << "http://releases.example.com/x" << false << 0 << "KAVRO_UPDATE_MANIFEST_URL";
}

void TestUpdateSettingsCheck::judgesTheSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, url);
    QFETCH(bool, release);
    QFETCH(int, exitCode);
    QFETCH(QString, named);
    QProcess cmake;
    // Merging the channels catches the message whether cmake writes it to stdout or stderr.
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(KAVRO_CMAKE_COMMAND),
        { QStringLiteral("-DKEY=") + key, QStringLiteral("-DURL=") + url,
            QStringLiteral("-DRELEASE=") + (release ? QStringLiteral("ON") : QStringLiteral("OFF")),
            QStringLiteral("-P"), QStringLiteral(KAVRO_UPDATE_SETTINGS_CHECK) });
    // The row fails if cmake takes longer than 30 seconds.
    QVERIFY(cmake.waitForFinished(30000));
    const QString output = QString::fromUtf8(cmake.readAll());
    QCOMPARE(cmake.exitCode(), exitCode);
    if (named.isEmpty()) {
        // A configuration that passes must print nothing.
        QVERIFY2(output.trimmed().isEmpty(), qPrintable(output));
    } else {
        QVERIFY2(output.contains(named), qPrintable(output));
        // Each message also says which kind of build judged it.
        QVERIFY2(
            output.contains(release ? QStringLiteral("Release package") : QStringLiteral("Developer build")),
            qPrintable(output));
    }
}

QTEST_GUILESS_MAIN(TestUpdateSettingsCheck)
#include "TestUpdateSettingsCheck.moc"
