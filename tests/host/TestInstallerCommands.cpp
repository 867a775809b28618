// The Windows installer hand-off's command lines, decided without the OS: the elevated task's name
// and MSI place, the PowerShell command with its 13 arguments, the msiexec fallback, where each
// program is looked up, and the quoting that CreateProcessW's receiver reads back unchanged.
#include "host/platform/InstallerCommands.h"

#include <QtTest>

using namespace kavro::installer;

namespace {

// Converts to a `QStringList` so that `QCOMPARE` can print both sides when a list differs.
QStringList toList(const std::vector<std::wstring>& arguments)
{
    QStringList list;
    for (const std::wstring& argument : arguments)
        list << QString::fromStdWString(argument);
    return list;
}

// CommandLineToArgvW's rules for the arguments after the program (2n backslashes + quote -> n and a
// quote toggle; 2n+1 backslashes + quote -> n and a literal quote; other backslashes literal), written
// here independently of the quoting code to read its output back.
QStringList parseArguments(const QString& line)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool any = false;
    // `i` is advanced by hand because a run of backslashes consumes several characters in one
    // pass.
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        if (c == u'\\') {
            qsizetype n = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++n;
                ++i;
            }
            // A run that ends at a quote is halved. For example, three backslashes and a quote
            // give one backslash and a literal quote, consumed here. Two backslashes and a quote
            // give one backslash, and the quote is left for the toggle branch on the next pass.
            if (i < line.size() && line[i] == u'"') {
                current += QString(n / 2, u'\\');
                if (n % 2) {
                    current += u'"';
                    ++i;
                }
            } else {
                // A run not followed by a quote stays as it is, so C:\a\b keeps both backslashes.
                current += QString(n, u'\\');
            }
            // Setting `any` keeps an argument made only of backslashes from being dropped at the
            // next separator.
            any = true;
            continue;
        }
        // A quote only toggles quoting, but it still marks an argument, so "" alone yields one
        // empty argument.
        if (c == u'"') {
            inQuotes = !inQuotes;
            any = true;
            ++i;
            continue;
        }
        // Unquoted spaces or tabs end the current argument. Repeated separators add nothing
        // because `any` is false again after the first.
        if ((c == u' ' || c == u'\t') && !inQuotes) {
            if (any)
                arguments << current;
            current.clear();
            any = false;
            ++i;
            continue;
        }
        current += c;
        any = true;
        ++i;
    }
    // The last argument has no trailing separator and is flushed here.
    if (any)
        arguments << current;
    return arguments;
}

} // namespace

class TestInstallerCommands : public QObject {
    Q_OBJECT
private slots:
    void powerShellCommand();
    void msiexecFallback();
    void programsUnderSystemRoot_data();
    void programsUnderSystemRoot();
    void elevatedTask_data();
    void elevatedTask();
    void quotesArguments_data();
    void quotesArguments();
    void commandLineRoundTrips();
};

// The MSI path contains a space and non-ASCII characters. It is expected as one element wrapped in
// tripled quotes, while the install mode sits inside the comma-joined `-ArgumentList` pieces.
void TestInstallerCommands::powerShellCommand()
{
    const auto arguments
        = powerShellArguments(L"C:\\Users\\李\\AppData\\Local\\Temp\\kavro-update-a1\\Kavro Setup.msi",
            { L"/passive" }, L"C:\\Program Files\\Kavro\\kavro-teleprompter.exe");
    const QStringList expected {
        "-NoProfile",
        "-windowstyle",
        "hidden",
        "Start-Process",
        "-Wait",
        "-FilePath",
        "$env:SYSTEMROOT\\System32\\msiexec.exe",
        "-ArgumentList",
        "/i,",
        "\"\"\"C:\\Users\\李\\AppData\\Local\\Temp\\kavro-update-a1\\Kavro Setup.msi\"\"\"",
        ", /passive, /promptrestart;",
        "Start-Process",
        "\"C:\\Program Files\\Kavro\\kavro-teleprompter.exe\"",
    };
    // The size is compared first, so a wrong count fails on its own before the list diff.
    QCOMPARE(arguments.size(), size_t(13));
    QCOMPARE(toList(arguments), expected);
    // The other install modes only change argument 11.
    QCOMPARE(QString::fromStdWString(powerShellArguments(L"x.msi", { L"/quiet" }, L"k.exe")[10]),
        QStringLiteral(", /quiet, /promptrestart;"));
    QCOMPARE(QString::fromStdWString(powerShellArguments(L"x.msi", { L"/qb+" }, L"k.exe")[10]),
        QStringLiteral(", /qb+, /promptrestart;"));
}

void TestInstallerCommands::msiexecFallback()
{
    // The fallback keeps the path with its space as a bare element. Quoting is left to
    // `commandLine`.
    QCOMPARE(toList(msiexecArguments(L"C:\\T\\a b.msi", { L"/passive" })),
        (QStringList { "/i", "C:\\T\\a b.msi", "/passive", "/promptrestart" }));
}

void TestInstallerCommands::programsUnderSystemRoot_data()
{
    QTest::addColumn<QString>("systemRoot"); // "-" for unset
    QTest::addColumn<QString>("powershell");
    QTest::addColumn<QString>("msiexec");
    QTest::addColumn<QString>("schtasks");
    // Each program is built by appending a fixed path under System32 to the root.
    QTest::newRow("set") << "C:\\Windows"
                         << "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"
                         << "C:\\Windows\\System32\\msiexec.exe"
                         << "C:\\Windows\\System32\\schtasks.exe";
    QTest::newRow("trailing backslash") << "D:\\WIN\\"
                                        << "D:\\WIN\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"
                                        << "D:\\WIN\\System32\\msiexec.exe"
                                        << "D:\\WIN\\System32\\schtasks.exe";
    // Without a system root, each program is a bare file name with no directory.
    QTest::newRow("unset") << "-"
                           << "powershell.exe"
                           << "msiexec.exe"
                           << "schtasks.exe";
}

void TestInstallerCommands::programsUnderSystemRoot()
{
    QFETCH(QString, systemRoot);
    QFETCH(QString, powershell);
    QFETCH(QString, msiexec);
    QFETCH(QString, schtasks);
    // The "-" marker is turned into `nullopt` here, since a data column cannot hold an optional.
    const std::optional<std::wstring> root = systemRoot == QStringLiteral("-")
        ? std::nullopt
        : std::optional<std::wstring>(systemRoot.toStdWString());
    QCOMPARE(QString::fromStdWString(powerShellProgram(root)), powershell);
    QCOMPARE(QString::fromStdWString(msiexecProgram(root)), msiexec);
    QCOMPARE(QString::fromStdWString(schtasksProgram(root)), schtasks);
}

void TestInstallerCommands::elevatedTask_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("msi");
    QTest::newRow("usual") << "C:\\Program Files\\Kavro\\kavro-teleprompter.exe"
                           << "Update kavro-teleprompter - Skip UAC"
                           << "C:\\Temp\\kavro-teleprompter.msi";
    // The task name drops every ".exe", giving "a.b". The MSI name replaces only the final
    // extension, giving "a.exe.b.msi".
    QTest::newRow("every .exe dropped") << "C:\\A\\a.exe.b.exe"
                                        << "Update a.b - Skip UAC"
                                        << "C:\\Temp\\a.exe.b.msi";
    // Removal in the task name is case-sensitive, so ".EXE" stays there. The MSI name still loses
    // its final extension: KAVRO.EXE gives KAVRO.msi.
    QTest::newRow("upper-case EXE stays") << "C:\\A\\KAVRO.EXE"
                                          << "Update KAVRO.EXE - Skip UAC"
                                          << "C:\\Temp\\KAVRO.msi";
    QTest::newRow("Chinese name") << "C:\\A\\Kavro提词器.exe"
                                  << "Update Kavro提词器 - Skip UAC"
                                  << "C:\\Temp\\Kavro提词器.msi";
}

void TestInstallerCommands::elevatedTask()
{
    QFETCH(QString, executable);
    QFETCH(QString, task);
    QFETCH(QString, msi);
    const std::wstring name = fileNameOf(executable.toStdWString());
    QCOMPARE(QString::fromStdWString(elevatedTaskName(name)), task);
    // The directory is passed with its trailing backslash and joined without adding another one.
    QCOMPARE(QString::fromStdWString(elevatedTaskMsiPath(L"C:\\Temp\\", name)), msi);
    QCOMPARE(toList(schtasksQueryArguments(elevatedTaskName(name))), (QStringList { "/QUERY", "/TN", task }));
    QCOMPARE(toList(schtasksRunArguments(elevatedTaskName(name))), (QStringList { "/RUN", "/TN", task }));
}

void TestInstallerCommands::quotesArguments_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "/passive"
                           << "/passive";
    // An empty argument becomes "" so that it still occupies a place on the command line.
    QTest::newRow("empty") << ""
                           << "\"\"";
    QTest::newRow("space") << "C:\\Program Files\\k.exe"
                           << "\"C:\\Program Files\\k.exe\"";
    // Without a space, tab or quote nothing is quoted, and backslashes are left as they are.
    QTest::newRow("backslashes without quotes stay") << "C:\\a\\b"
                                                     << "C:\\a\\b";
    // Inside quotes, a trailing backslash is doubled. A single one would escape the closing quote.
    QTest::newRow("trailing backslash with space") << "C:\\a b\\"
                                                   << "\"C:\\a b\\\\\"";
    QTest::newRow("quotes") << "\"\"\"C:\\x.msi\"\"\""
                            << "\"\\\"\\\"\\\"C:\\x.msi\\\"\\\"\\\"\"";
    // The backslash before a quote is doubled and the quote is escaped, which gives three
    // backslashes followed by the quote.
    QTest::newRow("backslash before quote") << "a\\\"b"
                                            << "\"a\\\\\\\"b\"";
    QTest::newRow("tab") << "a\tb"
                         << "\"a\tb\"";
}

void TestInstallerCommands::quotesArguments()
{
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    QCOMPARE(QString::fromStdWString(quoteArgument(argument.toStdWString())), quoted);
}

// Each list is joined into a full command line, the program prefix is removed, and the rest is
// read back with the independent parser above. The third list gathers the edge cases: empty,
// leading and trailing backslashes, embedded quotes, a backslash run before a quote, and a tab.
void TestInstallerCommands::commandLineRoundTrips()
{
    const std::vector<std::vector<std::wstring>> lists {
        powerShellArguments(
            L"C:\\T\\kavro-update-x\\Kavro Setup.msi", { L"/passive" }, L"C:\\Program Files\\K\\k.exe"),
        msiexecArguments(L"C:\\T\\a b\\", { L"/passive" }),
        { L"", L"\\\\server\\share\\", L"say \"hi\"", L"a\\\\\"b", L"tab\there" },
    };
    for (const auto& arguments : lists) {
        const QString line
            = QString::fromStdWString(commandLine(L"C:\\Windows\\System32\\msiexec.exe", arguments));
        // The program path has no space, so it appears unquoted and is followed by exactly one
        // space.
        QVERIFY(line.startsWith(QStringLiteral("C:\\Windows\\System32\\msiexec.exe ")));
        const QString rest = line.mid(QStringLiteral("C:\\Windows\\System32\\msiexec.exe ").size());
        QCOMPARE(parseArguments(rest), toList(arguments));
    }
}

QTEST_GUILESS_MAIN(TestInstallerCommands)
#include "TestInstallerCommands.moc"
