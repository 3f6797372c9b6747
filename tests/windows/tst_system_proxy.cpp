/*
 * Checks how the Windows proxy settings are saved, replaced and put back, against a fake reg that
 * keeps its registry in a JSON file and logs its calls. The first tests pin down the fake itself,
 * since the rest rely on its answers. A typical test fills the registry, runs setSystemProxy() or
 * clearSystemProxy(), then compares the registry, the snapshot file and the logged calls. Failures
 * are brought about by environment switches that deny a query, an add or a delete. The order of
 * steps is part of what is tested: the snapshot comes before the first write, and ProxyServer is
 * written first when setting and last when restoring.
 */
#include "fake_windows.h"
#include "windows/system_proxy.h"
#include "windows/system_proxy_detail.h"

#include "core/engine_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <optional>

using nlohmann::json;
using namespace system_proxy_detail;

namespace {

// Holds a blank in "Internet Settings", so it must reach reg as one argument. reg accepts the
// short HKCU but prints HKEY_CURRENT_USER in its listings.
const QString kKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
const char *const kOverride = "localhost;127.*;10.*;172.16.*;192.168.*;<local>";

// Sorted keys, so equal registries compare equal as text and a mismatch reads well.
QString text(const json &values)
{
    return QString::fromStdString(values.dump());
}

// An entry as the fake registry file stores it. Text and numbers differ in type, so a value
// restored with the wrong registry type shows up in a comparison.
json sz(const std::string &data)
{
    return {{"type", "REG_SZ"}, {"data", data}};
}

// The data is a JSON number here, while reg output and the snapshot carry the same value as text:
// 1 here is "0x1" there.
json dword(unsigned data)
{
    return {{"type", "REG_DWORD"}, {"data", data}};
}

// What the registry holds while the client's proxy on `port` is on.
json clientRegistry(int port)
{
    return {{"ProxyServer", sz("127.0.0.1:" + std::to_string(port))},
            {"ProxyOverride", sz(kOverride)},
            {"ProxyEnable", dword(1)}};
}

// The trailing /f makes reg overwrite an existing value without asking; a prompt would leave the
// command waiting for an answer.
QStringList addArgs(const QString &name, const QString &type, const QString &data)
{
    return {"add", kKey, "/v", name, "/t", type, "/d", data, "/f"};
}

// The index is the position in the write order: server, exceptions, then the switch. ProxyEnable
// comes last, so the proxy is turned on only once its address is in place.
QStringList clientAddArgs(int index, int port)
{
    switch (index) {
    case 0:
        return addArgs("ProxyServer", "REG_SZ", QStringLiteral("127.0.0.1:%1").arg(port));
    case 1:
        return addArgs("ProxyOverride", "REG_SZ", kOverride);
    default:
        return addArgs("ProxyEnable", "REG_DWORD", "1");
    }
}

// Must stay in the same order as clientAddArgs(): crashRepair() uses one index for both.
const char *const kValueNames[] = {"ProxyServer", "ProxyOverride", "ProxyEnable"};

} // namespace

class TestSystemProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fakeRegAnswersLikeWindows_data();
    void fakeRegAnswersLikeWindows();
    void fakeRegSwitches_data();
    void fakeRegSwitches();
    void hungCommandIsStopped();
    void regValue_data();
    void regValue();
    void readRegValueFromListing_data();
    void readRegValueFromListing();
    void setSystemProxyWritesSnapshotThenValues_data();
    void setSystemProxyWritesSnapshotThenValues();
    void secondSetKeepsFirstSnapshot();
    void settingsReadBeforeAreUsed();
    void clearRestoresSnapshot_data();
    void clearRestoresSnapshot();
    void clearWithoutSnapshotOnlySwitchesOff();
    void clearLeavesForeignProxyAlone_data();
    void clearLeavesForeignProxyAlone();
    void failedRestoreKeepsSnapshot();
    void restoreFaults_data();
    void restoreFaults();
    void unreadableRegistryChangesNothing();
    void unreadableSnapshotStays();
    void unwritableSnapshotChangesNothing();
    void missingRegRaises();
    void crashRepair_data();
    void crashRepair();

private:
    // Valid only after init() has created the folder, so the _data functions, which run earlier,
    // cannot use it.
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }
    void setRegistry(const json &values);
    json registry() const;
    void writeSnapshot(const QByteArray &text);
    // Keeps a missing file (nullopt) apart from an empty one, which clearRestoresSnapshot() treats
    // as a different case.
    std::optional<QByteArray> snapshot() const;
    QList<QStringList> regCalls() const;
    // Forgets the calls made while preparing a test, so that the next regCalls() shows only the
    // step under test.
    void clearRegCalls() { QFile::remove(path("reg-calls.jsonl")); }

    std::optional<QTemporaryDir> m_dir;
};

void TestSystemProxy::initTestCase()
{
    fake_windows::putFirstOnPath();
}

void TestSystemProxy::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    // Moves the data folder into the test's own directory, so the snapshot is written there and
    // never into the user's profile.
    qputenv("APPDATA", path("AppData").toLocal8Bit());
    engine_paths::useDataDirectory({});
    qputenv("TARN_FAKE_REGISTRY", path("registry.json").toLocal8Bit());
    qputenv("TARN_FAKE_REG_LOG", path("reg-calls.jsonl").toLocal8Bit());
    // A failing check leaves its test before the test can unset its own switch, so every switch is
    // cleared here for the next row.
    for (const char *name : {"TARN_FAKE_REG_DENY", "TARN_FAKE_REG_DENY_QUERY", "TARN_FAKE_REG_DENY_ADD",
                             "TARN_FAKE_REG_DENY_DELETE", "TARN_FAKE_REG_DELAY_MS"})
        qunsetenv(name);
}

void TestSystemProxy::setRegistry(const json &values)
{
    // Replaces the whole registry; nothing is merged. The file is closed when the function
    // returns, so the data is on disk before the fake reg, a separate process, reads it.
    QFile file(path("registry.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(values.dump()));
}

json TestSystemProxy::registry() const
{
    QFile file(path("registry.json"));
    // No file counts as an empty registry.
    if (!file.open(QIODevice::ReadOnly))
        return json::object();
    return json::parse(file.readAll().toStdString());
}

void TestSystemProxy::writeSnapshot(const QByteArray &text)
{
    // The product creates this folder when it saves; a test that plants a snapshot first has to
    // make it itself.
    QVERIFY(QDir().mkpath(path("AppData/TarnVPN")));
    QFile file(_proxySnapshot());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

std::optional<QByteArray> TestSystemProxy::snapshot() const
{
    QFile file(_proxySnapshot());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QList<QStringList> TestSystemProxy::regCalls() const
{
    // One JSON array per line in the order of the calls, holding the arguments without the program
    // name. Comparing the whole list therefore checks number, order and content at once.
    QList<QStringList> calls;
    QFile file(path("reg-calls.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    while (!file.atEnd()) {
        QStringList call;
        for (const auto &argument : json::parse(file.readLine().toStdString()))
            call << QString::fromStdString(argument.get<std::string>());
        calls << call;
    }
    return calls;
}

void TestSystemProxy::fakeRegAnswersLikeWindows_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("standardOutput");
    QTest::addColumn<QByteArray>("standardError");

    const QByteArray notFound =
        "ERROR: The system was unable to find the specified registry key or value.\r\n";
    QTest::newRow("query text")
        << QStringList{"query", kKey, "/v", "ProxyServer"} << 0
        << "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
           "Settings\r\n    ProxyServer    REG_SZ    10.0.0.5:3128\r\n\r\n"_qba
        << QByteArray();
    // The stored number 1 is printed as 0x1, the form in which the snapshot later keeps it.
    QTest::newRow("query dword")
        << QStringList{"query", kKey, "/v", "ProxyEnable"} << 0
        << "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
           "Settings\r\n    ProxyEnable    REG_DWORD    0x1\r\n\r\n"_qba
        << QByteArray();
    QTest::newRow("query missing") << QStringList{"query", kKey, "/v", "ProxyOverride"} << 1 << QByteArray()
                                   << notFound;
    const QByteArray fullKey =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    QByteArray subkeys;
    // A listing of a key ends with the full paths of its subkeys. They are included so that the
    // code reading it has to cope with lines that are no values.
    for (const char *subkey : {"5.0", "Cache", "Connections", "Http Filters", "Lockdown_Zones", "P3P",
                               "Passport", "TemplatePolicies", "Wpad", "ZoneMap", "Zones"})
        subkeys += fullKey + '\\' + subkey + "\r\n";
    QTest::newRow("query whole key") << QStringList{"query", kKey} << 0
                                     << "\r\n" + fullKey +
                                            "\r\n    ProxyEnable    REG_DWORD    0x1\r\n    ProxyServer    "
                                            "REG_SZ    10.0.0.5:3128\r\n\r\n" +
                                            subkeys
                                     << QByteArray();
    // /f is a search in a query and needs its pattern.
    QTest::newRow("query with a bare /f")
        << QStringList{"query", kKey, "/f"} << 1 << QByteArray()
        << "ERROR: Invalid syntax.\r\nType \"REG QUERY /?\" for usage.\r\n"_qba;
    QTest::newRow("add") << addArgs("ProxyOverride", "REG_SZ", "<local>") << 0
                         << "The operation completed successfully.\r\n"_qba << QByteArray();
    QTest::newRow("delete missing") << QStringList{"delete", kKey, "/v", "ProxyOverride", "/f"} << 1
                                    << QByteArray() << notFound;
    // Split at its blank, the key becomes two arguments and reg rejects the stray "Settings". This
    // shows that the fake notices wrong splitting and does not quietly accept it.
    QTest::newRow("key split at the blank")
        << QStringList{"query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet", "Settings",
                       "/v", "ProxyServer"}
        << 1 << QByteArray() << "ERROR: Invalid syntax.\r\nType \"REG QUERY /?\" for usage.\r\n"_qba;
}

void TestSystemProxy::fakeRegAnswersLikeWindows()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, standardOutput);
    QFETCH(QByteArray, standardError);

    // ProxyOverride is left out on purpose: the rows that query or delete it expect the "not
    // found" answer.
    setRegistry({{"ProxyServer", sz("10.0.0.5:3128")}, {"ProxyEnable", dword(1)}});
    const CommandResult result = fake_windows::run(runCommand("reg", arguments));
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.standardOutput, standardOutput);
    QCOMPARE(result.standardError, standardError);
}

void TestSystemProxy::fakeRegSwitches_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    const QStringList queryServer{"query", kKey, "/v", "ProxyServer"};
    const QStringList deleteServer{"delete", kKey, "/v", "ProxyServer", "/f"};
    const QStringList addServer = addArgs("ProxyServer", "REG_SZ", "x");
    // The lower-case switch denies ProxyServer all the same, as value names ignore case.
    QTest::newRow("query denied by name") << "TARN_FAKE_REG_DENY_QUERY"_qba
                                          << "proxyserver"_qba << queryServer << 1;
    QTest::newRow("other value not denied") << "TARN_FAKE_REG_DENY_QUERY"_qba
                                            << "ProxyEnable"_qba << queryServer << 0;
    QTest::newRow("key listing denied by star") << "TARN_FAKE_REG_DENY_QUERY"_qba
                                                << "*"_qba << QStringList{"query", kKey} << 1;
    // Naming a value blocks only the query for that value; the listing of the key is stopped by
    // the star alone. restoreFaults() relies on this difference.
    QTest::newRow("key listing not denied by name") << "TARN_FAKE_REG_DENY_QUERY"_qba
                                                    << "ProxyServer"_qba << QStringList{"query", kKey} << 0;
    QTest::newRow("add denied") << "TARN_FAKE_REG_DENY_ADD"_qba
                                << "ProxyServer"_qba << addServer << 1;
    QTest::newRow("add denied, older name") << "TARN_FAKE_REG_DENY"_qba
                                            << "ProxyServer"_qba << addServer << 1;
    // Each kind of command has its own switch, so a test can deny the reading and still allow the
    // writing, or the reverse.
    QTest::newRow("add not denied by query switch") << "TARN_FAKE_REG_DENY_QUERY"_qba
                                                    << "*"_qba << addServer << 0;
    QTest::newRow("delete denied") << "TARN_FAKE_REG_DENY_DELETE"_qba
                                   << "*"_qba << deleteServer << 1;
}

void TestSystemProxy::fakeRegSwitches()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);

    const json before = {{"ProxyServer", sz("10.0.0.5:3128")}};
    setRegistry(before);
    qputenv(variable.constData(), value);
    const CommandResult result = fake_windows::run(runCommand("reg", arguments));
    QCOMPARE(result.exitCode, exitCode);
    // Every non-zero row here is a denial, which must leave the registry as it was. The rows that
    // succeed are judged by their exit code only, because an allowed add changes the registry.
    if (exitCode != 0) {
        QCOMPARE(result.standardError, "ERROR: Access is denied.\r\n"_qba);
        QCOMPARE(text(registry()), text(before));
    }
}

void TestSystemProxy::hungCommandIsStopped()
{
    using namespace std::chrono_literals;
    // The fake would answer after 20 s and the command may take 200 ms. The 5 s bound below allows
    // for a slow machine and still cannot be met by waiting for the answer.
    qputenv("TARN_FAKE_REG_DELAY_MS", "20000");
    QElapsedTimer clock;
    clock.start();
    const CommandResult result = fake_windows::run(
        runCommand("reg", {"query", kKey, "/v", "ProxyServer"}, CommandMode::Direct, 200ms));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // The exit code is the same -1 as for a program that cannot be started; the message is what
    // tells a timeout apart.
    QCOMPARE(result.exitCode, -1);
    QVERIFY2(result.standardError.contains("no answer within 200 ms"), result.standardError.constData());
}

void TestSystemProxy::regValue_data()
{
    QTest::addColumn<QByteArray>("registry");
    QTest::addColumn<QString>("name");
    // nullopt means the value does not exist, an empty string that it exists without text. A
    // restore deletes in the first case and writes in the second.
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("text") << R"({"ProxyServer":{"type":"REG_SZ","data":"10.0.0.5:3128"}})"_qba
                          << "ProxyServer" << std::optional<QString>("10.0.0.5:3128");
    // " a  b " comes back as "a  b": the blanks at both ends are lost among the column spacing,
    // the double blank inside must survive.
    QTest::newRow("inner blanks kept") << R"({"ProxyOverride":{"type":"REG_SZ","data":" a  b "}})"_qba
                                       << "ProxyOverride" << std::optional<QString>("a  b");
    QTest::newRow("empty text") << R"({"ProxyServer":{"type":"REG_SZ","data":""}})"_qba
                                << "ProxyServer" << std::optional<QString>("");
    QTest::newRow("dword as hex") << R"({"ProxyEnable":{"type":"REG_DWORD","data":1}})"_qba
                                  << "ProxyEnable" << std::optional<QString>("0x1");
    QTest::newRow("missing") << "{}"_qba
                             << "ProxyServer" << std::optional<QString>();
    // Names are not case-sensitive on Windows: a value stored in another case is the same value,
    // which an add of ours would overwrite and a restore must know about.
    QTest::newRow("other case") << R"({"proxyserver":{"type":"REG_SZ","data":"x"}})"_qba
                                << "ProxyServer" << std::optional<QString>("x");
}

void TestSystemProxy::regValue()
{
    QFETCH(QByteArray, registry);
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, expected);

    setRegistry(json::parse(registry.toStdString()));
    QCOMPARE(fake_windows::run(_regValue(name)), expected);
    // One listing of the whole key, whether the value is there or not.
    QCOMPARE(regCalls(), (QList<QStringList>{{"query", kKey}}));
}

// Only the value's own line counts: not a longer name, a subkey's path, or the text in another
// value's data.
void TestSystemProxy::readRegValueFromListing_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<std::optional<QString>>("server");

    const QByteArray head = "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                            "Settings\r\n";
    // Wraps the given lines in the key's heading and a closing blank line, so each row shows only
    // what sets it apart.
    const auto row = [&head](const char *name, const QByteArray &lines, std::optional<QString> server) {
        QTest::newRow(name) << head + lines + "\r\n" << server;
    };
    row("absent", "    ProxyEnable    REG_DWORD    0x0\r\n", std::nullopt);
    // The wanted name is the tail of a longer one here, so a plain text search would wrongly
    // return "wpad:80".
    row("longer name only", "    AutoConfigProxyServer    REG_SZ    wpad:80\r\n", std::nullopt);
    row("longer name first",
        "    AutoConfigProxyServer    REG_SZ    wpad:80\r\n    ProxyServer    REG_SZ    a:1\r\n",
        QString("a:1"));
    // Value names may contain blanks. "ProxyServer Backup" is one name, so the wanted name must be
    // followed directly by the type.
    row("name with a word after it", "    ProxyServer Backup    REG_SZ    b:2\r\n", std::nullopt);
    row("empty data", "    ProxyServer    REG_SZ    \r\n    ProxyEnable    REG_DWORD    0x1\r\n",
        QString(""));
    row("dword", "    ProxyServer    REG_DWORD    0x1\r\n", QString("0x1"));
    // The data of ProxyOverride looks just like a ProxyServer line; only a match that starts at
    // the beginning of the line turns it down.
    row("in another value's data", "    ProxyOverride    REG_SZ    ProxyServer    REG_SZ    c:3\r\n",
        std::nullopt);
    row("subkey path",
        "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
        "Settings\\ProxyServer    REG_SZ    d:4\r\n",
        std::nullopt);
    // The paths of subkeys do not end the search: a value line after them still counts.
    row("value after the subkeys' paths",
        "    ProxyEnable    REG_DWORD    0x1\r\n\r\nHKEY_CURRENT_USER\\Software\\Connections\r\n"
        "    ProxyServer    REG_SZ    e:5\r\n",
        QString("e:5"));
    row("lines ended by LF alone", "    ProxyServer    REG_SZ    f:6\n", QString("f:6"));
}

void TestSystemProxy::readRegValueFromListing()
{
    QFETCH(QByteArray, lines);
    QFETCH(std::optional<QString>, server);
    QCOMPARE(_readRegValue("ProxyServer", lines), server);
}

void TestSystemProxy::setSystemProxyWritesSnapshotThenValues_data()
{
    QTest::addColumn<QByteArray>("before");
    // Compared byte for byte, so the order of the keys and the compact form without blanks are
    // fixed as well. A missing value is stored as null.
    QTest::addColumn<QByteArray>("expectedSnapshot");

    QTest::newRow("no proxy configured")
        << "{}"_qba
        << R"({"ProxyServer":null,"ProxyOverride":null,"ProxyEnable":null})"_qba;
    QTest::newRow("own proxy on")
        << R"({"ProxyEnable":{"type":"REG_DWORD","data":1},"ProxyServer":{"type":"REG_SZ","data":"10.0.0.5:3128"},
              "ProxyOverride":{"type":"REG_SZ","data":"<local>"}})"_qba
        << R"({"ProxyServer":"10.0.0.5:3128","ProxyOverride":"<local>","ProxyEnable":"0x1"})"_qba;
    // "" and null stay apart in the snapshot. Merged, a restore could no longer tell an empty
    // server value from one that never existed.
    QTest::newRow("empty server kept as text")
        << R"({"ProxyServer":{"type":"REG_SZ","data":""},"ProxyEnable":{"type":"REG_DWORD","data":0}})"_qba
        << R"({"ProxyServer":"","ProxyOverride":null,"ProxyEnable":"0x0"})"_qba;
}

void TestSystemProxy::setSystemProxyWritesSnapshotThenValues()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, expectedSnapshot);

    setRegistry(json::parse(before.toStdString()));
    fake_windows::run(setSystemProxy(4711));

    QCOMPARE(snapshot(), std::optional<QByteArray>(expectedSnapshot));
    // Written by rename: nothing but the snapshot is left in the folder.
    QCOMPARE(QDir(path("AppData/TarnVPN")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"proxy-before.json"});
    QCOMPARE(text(registry()), text(clientRegistry(4711)));

    // One listing of the key reads all three, present or not; then ProxyServer is written first.
    QList<QStringList> expectedCalls{{"query", kKey}};
    // The adds must follow in this order. With the listing before them that makes four calls for
    // the whole change.
    for (int i = 0; i < 3; ++i)
        expectedCalls << clientAddArgs(i, 4711);
    QCOMPARE(regCalls(), expectedCalls);
}

void TestSystemProxy::secondSetKeepsFirstSnapshot()
{
    setRegistry({{"ProxyServer", sz("10.0.0.5:3128")}, {"ProxyEnable", dword(0)}});
    fake_windows::run(setSystemProxy(1080));
    const auto first = snapshot();
    QVERIFY(first);

    fake_windows::run(setSystemProxy(2080));
    QCOMPARE(snapshot(), first);
    QCOMPARE(text(registry()), text(clientRegistry(2080)));
}

// Settings read before (while the engine started) are saved as they are, without a query; a
// snapshot that is already there still wins over them.
void TestSystemProxy::settingsReadBeforeAreUsed()
{
    setRegistry({{"ProxyServer", sz("10.0.0.5:3128")}, {"ProxyEnable", dword(0)}});
    const ProxySettings read = fake_windows::run(readSystemProxy());
    // The order is server, exceptions, switch. The missing ProxyOverride is nullopt and the number
    // 0 arrives as the text "0x0".
    QCOMPARE(read, (ProxySettings{QString("10.0.0.5:3128"), std::nullopt, QString("0x0")}));
    // Drops the query that readSystemProxy() made, so the comparison below proves that setting the
    // proxy reads nothing again.
    clearRegCalls();

    fake_windows::run(setSystemProxy(1080, read));
    QList<QStringList> adds;
    for (int i = 0; i < 3; ++i)
        adds << clientAddArgs(i, 1080);
    QCOMPARE(regCalls(), adds);
    const QByteArray first = R"({"ProxyServer":"10.0.0.5:3128","ProxyOverride":null,"ProxyEnable":"0x0"})";
    QCOMPARE(snapshot(), std::optional<QByteArray>(first));

    // These settings differ from the saved ones on purpose: had they been taken over, "other:1"
    // would appear in the snapshot.
    fake_windows::run(setSystemProxy(2080, ProxySettings{QString("other:1"), std::nullopt, QString("0x1")}));
    QCOMPARE(snapshot(), std::optional<QByteArray>(first));
    QCOMPARE(text(registry()), text(clientRegistry(2080)));
}

void TestSystemProxy::clearRestoresSnapshot_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("expected");

    // What can be known without the user's values: ours are gone, the proxy is off.
    const QByteArray switchedOff = R"({"ProxyEnable":{"type":"REG_DWORD","data":0}})"_qba;

    // A null deletes the client's server and exceptions, but ProxyEnable is written as 0 and not
    // deleted.
    QTest::newRow("three nulls") << R"({"ProxyServer":null,"ProxyOverride":null,"ProxyEnable":null})"_qba
                                 << R"({"ProxyEnable":{"type":"REG_DWORD","data":0}})"_qba;
    // A key that is absent from the snapshot is handled like a null.
    QTest::newRow("keys missing") << "{}"_qba
                                  << R"({"ProxyEnable":{"type":"REG_DWORD","data":0}})"_qba;
    QTest::newRow("0x1 as dword 1")
        << R"({"ProxyServer":"10.0.0.5:3128","ProxyOverride":"<local>","ProxyEnable":"0x1"})"_qba
        << R"({"ProxyServer":{"type":"REG_SZ","data":"10.0.0.5:3128"},
               "ProxyOverride":{"type":"REG_SZ","data":"<local>"},
               "ProxyEnable":{"type":"REG_DWORD","data":1}})"_qba;
    QTest::newRow("empty server") << R"({"ProxyServer":"","ProxyOverride":null,"ProxyEnable":"0x0"})"_qba
                                  << R"({"ProxyServer":{"type":"REG_SZ","data":""},
                                         "ProxyEnable":{"type":"REG_DWORD","data":0}})"_qba;
    // "on" is text and thus a valid snapshot entry, but no number; the switch then falls back to
    // 0, and the file is not set aside.
    QTest::newRow("enable unparsable")
        << R"({"ProxyServer":null,"ProxyOverride":null,"ProxyEnable":"on"})"_qba
        << R"({"ProxyEnable":{"type":"REG_DWORD","data":0}})"_qba;
    // A snapshot that cannot be trusted switches the proxy off rather than leaving it on a dead port,
    // and is kept aside.
    QTest::newRow("truncated") << R"({"ProxyServer":"10.0.0.5:3128","Pro)"_qba << switchedOff;
    QTest::newRow("empty file") << ""_qba << switchedOff;
    QTest::newRow("not an object") << "[null,null,null]"_qba << switchedOff;
    // One entry of the wrong kind rejects the whole snapshot: its readable "0x1" is not used
    // either, and the proxy ends up off.
    QTest::newRow("wrong kind") << R"({"ProxyServer":5,"ProxyOverride":null,"ProxyEnable":"0x1"})"_qba
                                << switchedOff;
}

void TestSystemProxy::clearRestoresSnapshot()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, expected);

    // The registry must name the client's port, or clearSystemProxy() would take the proxy for
    // someone else's and restore nothing.
    setRegistry(clientRegistry(1080));
    writeSnapshot(stored);
    fake_windows::run(clearSystemProxy(1080));

    QCOMPARE(text(registry()), text(json::parse(expected.toStdString())));
    // The snapshot is gone in either case, used up or moved aside, so a later clear does not meet
    // it again.
    QVERIFY(!snapshot());
    QFile aside(system_proxy_detail::_proxySnapshot() + QStringLiteral(".unreadable"));
    // The parser itself decides which rows count as unreadable, so the table needs no column for
    // it. For those the bytes must be found unchanged under the other name.
    const bool garbage = !system_proxy_detail::_readSnapshot(stored).has_value();
    QCOMPARE(aside.exists(), garbage);
    if (aside.exists()) {
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), stored);
        aside.close();
        QVERIFY(aside.remove());
    }
}

void TestSystemProxy::clearWithoutSnapshotOnlySwitchesOff()
{
    setRegistry(clientRegistry(1080));
    fake_windows::run(clearSystemProxy(1080));

    // With nothing saved, the server and the exceptions keep the client's values and only the
    // switch changes. Exactly one add follows the listing, and no delete.
    json expected = clientRegistry(1080);
    expected["ProxyEnable"] = dword(0);
    QCOMPARE(text(registry()), text(expected));
    QCOMPARE(regCalls(), (QList<QStringList>{{"query", kKey}, addArgs("ProxyEnable", "REG_DWORD", "0")}));
}

void TestSystemProxy::clearLeavesForeignProxyAlone_data()
{
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("restores");

    QTest::newRow("another program's proxy")
        << R"({"ProxyServer":{"type":"REG_SZ","data":"10.1.1.1:8080"},"ProxyEnable":{"type":"REG_DWORD","data":1}})"_qba
        << 1080 << false;
    QTest::newRow("server value gone")
        << R"({"ProxyEnable":{"type":"REG_DWORD","data":1}})"_qba << 1080 << false;
    // The address is local but the port is 2080 and not 1080, so this proxy belongs to something
    // else and stays.
    QTest::newRow("other local port")
        << R"({"ProxyServer":{"type":"REG_SZ","data":"127.0.0.1:2080"}})"_qba << 1080 << false;
    // The test is a text containment, so 10800 passes for 1080.
    QTest::newRow("port contained") << R"({"ProxyServer":{"type":"REG_SZ","data":"127.0.0.1:10800"}})"_qba
                                    << 1080 << true;
}

void TestSystemProxy::clearLeavesForeignProxyAlone()
{
    QFETCH(QByteArray, current);
    QFETCH(int, port);
    QFETCH(bool, restores);

    const json before = json::parse(current.toStdString());
    setRegistry(before);
    // The planted values occur in none of the rows, so any restore is visible in the registry.
    writeSnapshot(R"({"ProxyServer":"own:3128","ProxyOverride":null,"ProxyEnable":"0x0"})");
    fake_windows::run(clearSystemProxy(port));

    const json restored = {{"ProxyServer", sz("own:3128")}, {"ProxyEnable", dword(0)}};
    // A foreign proxy stays exactly as it was, yet the snapshot goes in both cases: kept, it could
    // later overwrite settings made since.
    QCOMPARE(text(registry()), text(restores ? restored : before));
    QVERIFY(!snapshot());
}

void TestSystemProxy::failedRestoreKeepsSnapshot()
{
    const json before = {{"ProxyServer", sz("10.0.0.5:3128")}, {"ProxyEnable", dword(1)}};
    setRegistry(before);
    fake_windows::run(setSystemProxy(1080));

    // Set only after the proxy is on, because this switch denies every add of ProxyServer, the
    // client's own included.
    qputenv("TARN_FAKE_REG_DENY", "ProxyServer");
    QVERIFY_THROWS_EXCEPTION(ProcessException, fake_windows::run(clearSystemProxy(1080)));
    QVERIFY(snapshot());
    // Everything but the server went back; the server still names the client's port.
    QCOMPARE(text(registry()), text(json{{"ProxyServer", sz("127.0.0.1:1080")}, {"ProxyEnable", dword(1)}}));

    // The next attempt (the next start) still has what it needs.
    qunsetenv("TARN_FAKE_REG_DENY");
    fake_windows::run(clearSystemProxy(1080));
    QCOMPARE(text(registry()), text(before));
    QVERIFY(!snapshot());
}

// Every way a restore can fail leaves the snapshot for the next attempt, which then succeeds.
void TestSystemProxy::restoreFaults_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QByteArray>("after"); // the registry after the attempt

    // ProxyServer is written back last, so a restore cut short still shows the proxy as ours.
    const QByteArray client = QByteArray::fromStdString(clientRegistry(1080).dump());
    // The state when only the last step fails: the exceptions are deleted and the switch is back
    // at 0, but the server is still the client's.
    const QByteArray serverLeft = QByteArray::fromStdString(
        json{{"ProxyServer", sz("127.0.0.1:1080")}, {"ProxyEnable", dword(0)}}.dump());
    QTest::newRow("registry unreadable") << "TARN_FAKE_REG_DENY_QUERY"_qba
                                         << "*"_qba << true << client;
    // Succeeds because the restore reads the listing of the whole key and never asks for a single
    // value. The empty last column is not used when nothing fails.
    QTest::newRow("value query denied, key listing readable") << "TARN_FAKE_REG_DENY_QUERY"_qba
                                                              << "ProxyServer"_qba << false << QByteArray();
    QTest::newRow("server write back denied") << "TARN_FAKE_REG_DENY_ADD"_qba
                                              << "ProxyServer"_qba << true << serverLeft;
    // The exceptions are already gone while the switch and the server are still the client's: a
    // failure ends the restore at once, and the server is not reached.
    QTest::newRow("switching back denied")
        << "TARN_FAKE_REG_DENY_ADD"_qba
        << "ProxyEnable"_qba << true
        << QByteArray::fromStdString(
               json{{"ProxyServer", sz("127.0.0.1:1080")}, {"ProxyEnable", dword(1)}}.dump());
    // A value the user never had must go; a delete that leaves it in place is a failure.
    QTest::newRow("delete denied") << "TARN_FAKE_REG_DENY_DELETE"_qba
                                   << "ProxyOverride"_qba << true << client;
}

void TestSystemProxy::restoreFaults()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(bool, fails);
    QFETCH(QByteArray, after);

    const json before = {{"ProxyServer", sz("10.0.0.5:3128")}, {"ProxyEnable", dword(0)}};
    setRegistry(before);
    fake_windows::run(setSystemProxy(1080));
    // Taken before the failing attempt, to show afterwards that the attempt left the file
    // unchanged to the byte.
    const auto saved = snapshot();

    // Switched on only now, so that setting the proxy above runs undisturbed and the restore alone
    // meets the denial.
    qputenv(variable.constData(), value);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, fake_windows::run(clearSystemProxy(1080)));
        QCOMPARE(snapshot(), saved);
        QCOMPARE(text(registry()), text(json::parse(after.toStdString())));
    } else {
        fake_windows::run(clearSystemProxy(1080));
        QCOMPARE(text(registry()), text(before));
        QVERIFY(!snapshot());
        return;
    }

    // The second attempt runs with the cause removed and has to bring back everything from what
    // the first one left.
    qunsetenv(variable.constData());
    fake_windows::run(clearSystemProxy(1080));
    QCOMPARE(text(registry()), text(before));
    QVERIFY(!snapshot());
}

// Settings that cannot be read cannot be saved: nothing is written, and no snapshot of guesses
// is left to restore later.
void TestSystemProxy::unreadableRegistryChangesNothing()
{
    const json before = {{"ProxyServer", sz("10.0.0.5:3128")}, {"ProxyEnable", dword(1)}};
    setRegistry(before);
    // The star is needed to deny the listing of the key, which is the one query made before
    // setting.
    qputenv("TARN_FAKE_REG_DENY_QUERY", "*");
    QVERIFY_THROWS_EXCEPTION(ProcessException, fake_windows::run(setSystemProxy(1080)));
    QCOMPARE(text(registry()), text(before));
    // Asks for the file itself, because snapshot() also returns nothing for a file that exists but
    // cannot be opened.
    QVERIFY(!QFileInfo::exists(_proxySnapshot()));
}

// A snapshot that exists but cannot be opened may still hold the user's settings.
void TestSystemProxy::unreadableSnapshotStays()
{
    setRegistry(clientRegistry(1080));
    QVERIFY(QDir().mkpath(_proxySnapshot())); // a folder in its place cannot be opened, even by root
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, fake_windows::run(clearSystemProxy(1080)));
    QVERIFY(QFileInfo(_proxySnapshot()).isDir());
    // The registry stays as it was, with the proxy still on: an unopenable snapshot raises an
    // error, unlike one that opens but cannot be parsed, which switches the proxy off.
    QCOMPARE(text(registry()), text(clientRegistry(1080)));
}

void TestSystemProxy::unwritableSnapshotChangesNothing()
{
    const json before = {{"ProxyServer", sz("10.0.0.5:3128")}, {"ProxyEnable", dword(1)}};
    setRegistry(before);
    // A plain file where the data folder should be: the snapshot cannot be written, even by root.
    QVERIFY(QDir().mkpath(path("AppData")));
    QFile blocker(path("AppData/TarnVPN"));
    // Opening for writing is enough to create the empty file that blocks the folder.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QVERIFY_THROWS_EXCEPTION(std::runtime_error, fake_windows::run(setSystemProxy(1080)));
    // Holds only because the snapshot is saved before the first add; a failure there ends the
    // change while the registry is still the user's.
    QCOMPARE(text(registry()), text(before));
}

void TestSystemProxy::missingRegRaises()
{
    // This local variable hides the path() method for the rest of the function.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_dir->path().toLocal8Bit());
    try {
        // _reg() turns a failed start into an exception, where runCommand() reports it as exit
        // code -1.
        fake_windows::run(_reg(addArgs("ProxyEnable", "REG_DWORD", "0")));
        // PATH is put back on both ways out, each time before a macro that may return from the
        // function, so later tests still find the fake reg.
        qputenv("PATH", path);
        QFAIL("no error for a reg that cannot be started");
    } catch (const ProcessException &error) {
        qputenv("PATH", path);
        QCOMPARE(error.program(), "reg");
        QCOMPARE(error.arguments(), addArgs("ProxyEnable", "REG_DWORD", "0"));
        QVERIFY(!error.message().isEmpty());
    }
}

void TestSystemProxy::crashRepair_data()
{
    QTest::addColumn<QByteArray>("before");
    // The number of values written before the run stops: 0 leaves only the snapshot, 1 adds
    // ProxyServer, and 3 is a completed change.
    QTest::addColumn<int>("stopAfter");
    QTest::addColumn<QByteArray>("expected");

    const std::pair<const char *, QByteArray> starts[] = {
        {"windows default", R"({"ProxyEnable":{"type":"REG_DWORD","data":0}})"},
        {"own proxy off", R"({"ProxyServer":{"type":"REG_SZ","data":"10.0.0.5:3128"},
                              "ProxyOverride":{"type":"REG_SZ","data":"<local>"},
                              "ProxyEnable":{"type":"REG_DWORD","data":0}})"},
        {"own proxy on", R"({"ProxyServer":{"type":"REG_SZ","data":"http=corp:8080;https=corp:8443"},
                             "ProxyOverride":{"type":"REG_SZ","data":"*.corp;<local>"},
                             "ProxyEnable":{"type":"REG_DWORD","data":1}})"},
        {"empty server", R"({"ProxyServer":{"type":"REG_SZ","data":""},
                             "ProxyEnable":{"type":"REG_DWORD","data":0}})"},
        {"nothing at all", "{}"},
    };
    // Names the last step that was completed, with the snapshot as step 0. Five starting states
    // with four stops each give 20 rows.
    const char *const stops[] = {"the snapshot", "ProxyServer", "ProxyOverride", "ProxyEnable"};

    for (const auto &[name, before] : starts) {
        for (int stop = 0; stop < 4; ++stop) {
            QByteArray expected = before;
            // A missing ProxyEnable comes back as 0 once the client has touched it; Windows reads both
            // as "off".
            if (expected == "{}" && stop > 0)
                expected = R"({"ProxyEnable":{"type":"REG_DWORD","data":0}})";
            // Every other start is expected back unchanged. That includes the empty registry
            // stopped after the snapshot, where no value was written and so ProxyEnable is not
            // created either.
            QTest::addRow("%s, stopped after %s", name, stops[stop]) << before << stop << expected;
        }
    }
}

void TestSystemProxy::crashRepair()
{
    QFETCH(QByteArray, before);
    QFETCH(int, stopAfter);
    QFETCH(QByteArray, expected);
    constexpr int port = 1080;

    const json original = json::parse(before.toStdString());
    setRegistry(original);

    // A command that fails at a point leaves the same state behind as a run that died there.
    if (stopAfter < 3) {
        // Denies the value after the last one allowed. With stopAfter 1, ProxyServer is written,
        // the add of ProxyOverride fails and ProxyEnable is never tried.
        qputenv("TARN_FAKE_REG_DENY", kValueNames[stopAfter]);
        try {
            fake_windows::run(setSystemProxy(port));
            QFAIL("the denied add did not stop the sequence");
        } catch (const ProcessException &error) {
            QCOMPARE(error.program(), "reg");
            // The failed command must be the add at this position, which confirms the write order
            // along with the error.
            QCOMPARE(error.arguments(), clientAddArgs(stopAfter, port));
            QVERIFY2(error.message().contains("ERROR: Access is denied."), qPrintable(error.message()));
        }
        qunsetenv("TARN_FAKE_REG_DENY");
    } else {
        fake_windows::run(setSystemProxy(port));
    }
    // Present at every stop, as it is saved before the first value is written; the repair depends
    // on it.
    QVERIFY(snapshot());
    json halfway = original;
    // Expected state in between: the first stopAfter values are the client's, the others still the
    // user's. With stopAfter 0 the loop does nothing and the registry must equal the original.
    for (int i = 0; i < stopAfter; ++i)
        halfway[kValueNames[i]] = clientRegistry(port)[kValueNames[i]];
    QCOMPARE(text(registry()), text(halfway));

    // The next start repairs.
    fake_windows::run(clearSystemProxy(port));
    QCOMPARE(text(registry()), text(json::parse(expected.toStdString())));
    QVERIFY(!snapshot());
}

QTEST_GUILESS_MAIN(TestSystemProxy)
#include "tst_system_proxy.moc"
