#include "fake_windows.h"
#include "windows/admin_rights.h"
#include "windows/command_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <optional>

class TestAdminRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void runCommandGivesExitCodeAndOutput();
    void runCommandWithMissingProgram();
    void shellRefusesAnythingButPlainWords_data();
    void shellRefusesAnythingButPlainWords();
    void isElevated_data();
    void isElevated();
    void isElevatedWithoutNet();
    void relaunchQuotesPath_data();
    void relaunchQuotesPath();
    void relaunchUsesOwnExecutable();
    void relaunchDeclined();
    void relaunchWithoutPowerShell();
    void relaunchRefusedFromWritableFolder();

private:
    // Needs m_dir to be filled, so it may be called only after init() has run, not from a _data
    // function.
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }
    QList<QStringList> powerShellCalls() const;
    // Lives for the whole run: the injection table is built before any test's own folder exists.
    QString marker() const { return m_markerDir.filePath(QStringLiteral("marker")); }

    // Optional so that init() can replace the folder: emplace() destroys the old QTemporaryDir,
    // which removes its files, before making the next.
    std::optional<QTemporaryDir> m_dir;
    QTemporaryDir m_markerDir;
};

void TestAdminRights::initTestCase()
{
    fake_windows::putFirstOnPath();
}

void TestAdminRights::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    // Comes after emplace() because path() reads m_dir. The new folder has no log yet, so calls
    // from an earlier test or row cannot be counted again.
    qputenv("TARN_FAKE_POWERSHELL_LOG", path("powershell.jsonl").toLocal8Bit());
    // The environment belongs to the whole process, so a switch set by one test would otherwise
    // still be set in the next.
    qunsetenv("TARN_FAKE_ELEVATED");
    qunsetenv("TARN_FAKE_UAC");
}

QList<QStringList> TestAdminRights::powerShellCalls() const
{
    QList<QStringList> calls;
    QFile file(path("powershell.jsonl"));
    // With no log there were no calls, so the answer is an empty list rather than a failure; the
    // size checks in the tests then catch a call that was expected.
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    while (!file.atEnd()) {
        QStringList call;
        for (const auto &argument : nlohmann::json::parse(file.readLine().toStdString()))
            call << QString::fromStdString(argument.get<std::string>());
        calls << call;
    }
    return calls;
}

void TestAdminRights::runCommandGivesExitCodeAndOutput()
{
    // init() left TARN_FAKE_ELEVATED unset, so net answers as it does to an ordinary user: exit
    // code 2, with the message on standard error only.
    const CommandResult result = fake_windows::run(runCommand("net", {"session"}));
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.standardOutput.isEmpty());
    QVERIFY(result.standardError.contains("Access is denied."));
}

void TestAdminRights::runCommandWithMissingProgram()
{
    const CommandResult result = fake_windows::run(runCommand("tarn-no-such-program", {"x"}));
    // A program that cannot be started is reported in the result, with -1 and an error text, not
    // by an exception as a refused word is.
    QCOMPARE(result.exitCode, -1);
    QVERIFY(!result.standardError.isEmpty());
}

void TestAdminRights::shellRefusesAnythingButPlainWords_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    const QString marker = this->marker();
    // If a shell ever interpreted this row, it would run "net session" and then "touch <marker>",
    // and the marker file would give it away. Most other rows work the same way.
    QTest::newRow("separator") << "net" << QStringList{"session;touch", marker};
    QTest::newRow("and") << "net" << QStringList{"session", "&&", "touch", marker};
    QTest::newRow("substitution") << "net" << QStringList{"$(touch " + marker + ")"};
    QTest::newRow("backticks") << "net" << QStringList{"`touch " + marker + "`"};
    QTest::newRow("pipe") << "net" << QStringList{"session|touch", marker};
    QTest::newRow("line break") << "net" << QStringList{"session\ntouch " + marker};
    // An end-of-line test ("$") would take a word that ends in a line break as plain.
    QTest::newRow("line break ending a word") << "net" << QStringList{"session\n", "touch", marker};
    QTest::newRow("empty word") << "net" << QStringList{"", "touch", marker};
    QTest::newRow("letter outside ASCII") << "net" << QStringList{"sessi\u00F3n"};
    QTest::newRow("cmd variable") << "net" << QStringList{"%COMSPEC%"};
    // The program name has to pass the same check as the arguments.
    QTest::newRow("in the program") << "touch " + marker << QStringList{};
}

void TestAdminRights::shellRefusesAnythingButPlainWords()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    QVERIFY_THROWS_EXCEPTION(ProcessException,
                             fake_windows::run(runCommand(program, arguments, CommandMode::ThroughShell)));
    // Without a valid folder touch could not have made the marker, and its absence would prove
    // nothing.
    QVERIFY(m_markerDir.isValid());
    QVERIFY(!QFile::exists(marker()));
}

void TestAdminRights::isElevated_data()
{
    QTest::addColumn<QByteArray>("elevated");
    QTest::addColumn<bool>("expected");
    QTest::newRow("administrator") << "1"_qba << true;
    QTest::newRow("ordinary user") << ""_qba << false;
}

void TestAdminRights::isElevated()
{
    QFETCH(QByteArray, elevated);
    QFETCH(bool, expected);
    qputenv("TARN_FAKE_ELEVATED", elevated);
    // The leading :: is needed because the test method of the same name hides the free function.
    QCOMPARE(fake_windows::run(::isElevated()), expected);
}

void TestAdminRights::isElevatedWithoutNet()
{
    // Set to elevated so that the false below can come only from net not being found.
    qputenv("TARN_FAKE_ELEVATED", "1");
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", m_dir->path().toLocal8Bit());
    const bool elevated = fake_windows::run(::isElevated());
    qputenv("PATH", savedPath);
    QCOMPARE(elevated, false);
}

void TestAdminRights::relaunchQuotesPath_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("plain") << "C:\\Program Files\\Tarn VPN\\TarnVPN.exe"
                           << "C:\\Program Files\\Tarn VPN\\TarnVPN.exe";
    // Inside a single-quoted PowerShell string a doubled apostrophe stands for one, so O'Neil has
    // to be sent as O''Neil.
    QTest::newRow("apostrophe") << "C:\\Users\\O'Neil\\Tarn VPN\\TarnVPN.exe"
                                << "C:\\Users\\O''Neil\\Tarn VPN\\TarnVPN.exe";
    // Undoubled, the apostrophe after x would end the string and Remove-Item would run as a
    // command; doubled, the whole text stays one file path.
    QTest::newRow("closing and adding a command") << "C:\\x'; Remove-Item C:\\ -Recurse; '\\TarnVPN.exe"
                                                  << "C:\\x''; Remove-Item C:\\ -Recurse; ''\\TarnVPN.exe";
    // PowerShell treats the typographic quotes as apostrophes too.
    QTest::newRow("typographic quote") << QString::fromUtf8("C:\\Users\\O\u2019Neil\\TarnVPN.exe")
                                       << QString::fromUtf8("C:\\Users\\O\u2019\u2019Neil\\TarnVPN.exe");
}

void TestAdminRights::relaunchQuotesPath()
{
    QFETCH(QString, executable);
    QFETCH(QString, quoted);

    QVERIFY(fake_windows::run(admin_rights_detail::relaunchAsAdmin(executable)));
    // -ErrorAction Stop turns a failed start into an exception, so catch runs and the exit code
    // tells success (0) from failure (1).
    const QString script = "try { Start-Process -FilePath '" + quoted +
                           "' -Verb RunAs -ErrorAction Stop; exit 0 } catch { exit 1 }";
    // Comparing the whole list also proves there was exactly one call. The extra parentheses keep
    // the macro from splitting the braces at their commas.
    QCOMPARE(powerShellCalls(), (QList<QStringList>{{"-NoProfile", "-Command", script}}));
}

void TestAdminRights::relaunchUsesOwnExecutable()
{
    QVERIFY(fake_windows::run(::relaunchAsAdmin()));
    const QList<QStringList> calls = powerShellCalls();
    QCOMPARE(calls.size(), 1);
    // Index 2 is the script, after -NoProfile and -Command.
    QCOMPARE(calls[0].value(2), admin_rights_detail::relaunchScript(
                                    QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
}

void TestAdminRights::relaunchDeclined()
{
    qputenv("TARN_FAKE_UAC", "decline");
    QCOMPARE(fake_windows::run(::relaunchAsAdmin()), false);
    // The logged call shows that the false came from the declined prompt and not from PowerShell
    // failing to start.
    QCOMPARE(powerShellCalls().size(), 1);
}

void TestAdminRights::relaunchWithoutPowerShell()
{
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", m_dir->path().toLocal8Bit());
    const bool started = fake_windows::run(::relaunchAsAdmin());
    qputenv("PATH", savedPath);
    QCOMPARE(started, false);
}

void TestAdminRights::relaunchRefusedFromWritableFolder()
{
    // The test's own temporary folder can take new files, which is the case that gets refused; an
    // empty string, as below, means no refusal.
    QCOMPARE(admin_rights_detail::relaunchRefusal(m_dir->path()), QStringLiteral("program_folder_writable"));
    // The write check leaves nothing behind in the program's folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    // A folder that cannot take a new file (here: one that is not there) lets the restart go ahead.
    QCOMPARE(admin_rights_detail::relaunchRefusal(path(QStringLiteral("missing"))), QString());
    // Off Windows nothing runs elevated, so nothing is refused.
    QCOMPARE(::relaunchRefusal(), QString());
}

QTEST_GUILESS_MAIN(TestAdminRights)
#include "tst_admin_rights.moc"
