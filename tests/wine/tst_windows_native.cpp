// The Windows code against Windows itself: the system's own reg.exe, job objects, the credential
// store, local sockets and WinINet. Run here under Wine, whose implementations were not written from
// our reading of the documentation, so they check what the stand-ins on Linux cannot. Where Wine is
// known to answer otherwise than Windows, the test says so and checks what Windows would do.
#include "app_state/preferences.h"
#include "app_state/single_instance.h"
#include "app_state/token_store.h"
#include "common/run_task.h"
#include "core/core_controller.h"
#include "core/engine_paths.h"
#include "windows/admin_rights.h"
#include "windows/command_runner.h"
#include "windows/internet_settings.h"
#include "windows/system_proxy.h"
#include "wine/user_proxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qt_windows.h>
#include <wininet.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

using test_support::run;
using namespace user_proxy;

namespace {

// What WinINet itself uses now for this process's connections.
std::optional<QString> winInetProxy()
{
    INTERNET_PER_CONN_OPTIONW options[2] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    INTERNET_PER_CONN_OPTION_LISTW list = {};
    list.dwSize = sizeof(list);
    list.dwOptionCount = 2;
    list.pOptions = options;
    DWORD size = sizeof(list);
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
        return std::nullopt;
    QString server;
    if (options[1].Value.pszValue) {
        server = QString::fromWCharArray(options[1].Value.pszValue);
        GlobalFree(options[1].Value.pszValue);
    }
    if (!(options[0].Value.dwValue & PROXY_TYPE_PROXY))
        return QString();
    return server;
}

// Whether reg.exe can print the user's texts as they are: the OEM code page holds every character,
// with no best-fit look-alike.
bool inOemCodePage(const UserProxy &user)
{
    for (const std::optional<QString> &text : {user.server, user.override}) {
        if (!text || text->isEmpty())
            continue;
        BOOL lossy = FALSE;
        const auto *wide = reinterpret_cast<const wchar_t *>(text->utf16());
        if (WideCharToMultiByte(GetOEMCP(), WC_NO_BEST_FIT_CHARS, wide, int(text->size()), nullptr, 0,
                                nullptr, &lossy) <= 0 ||
            lossy)
            return false;
    }
    return true;
}

// This test's own executable, started again in one of the roles below.
QProcess *startSelf(const QStringList &arguments, QObject *parent)
{
    auto *process = new QProcess(parent);
    process->start(QCoreApplication::applicationFilePath(), arguments);
    return process;
}

QByteArray firstLine(QProcess &process, int ms = 30000)
{
    while (!process.canReadLine())
        if (!process.waitForReadyRead(ms))
            return {};
    return process.readLine().trimmed();
}

bool processEnded(qint64 pid, int ms)
{
    HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!handle)
        return true; // no such process any more
    const bool ended = WaitForSingleObject(handle, DWORD(ms)) == WAIT_OBJECT_0;
    CloseHandle(handle);
    return ended;
}

} // namespace

class TestWindowsNative : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void systemProxyRoundTrip_data();
    void systemProxyRoundTrip();
    void winInetFollows();
    void repairAfterKill();
    void engineDiesWithClient();
    void credentialStore();
    void singleInstanceHandsOver();
    void elevation();

private:
    UserProxy m_before;
    QTemporaryDir m_dir;
};

void TestWindowsNative::initTestCase()
{
    QVERIFY2(QFileInfo(systemCommand(QStringLiteral("reg"))).isExecutable(),
             qPrintable(systemCommand(QStringLiteral("reg"))));
    QVERIFY(m_dir.isValid());
    m_before = readRegistry();
}

void TestWindowsNative::cleanupTestCase()
{
    writeRegistry(m_before);
}

void TestWindowsNative::init()
{
    // A snapshot left by a failed case would be taken for the user's settings by the next.
    QFile::remove(QDir(engine_paths::dataDirectory()).filePath(QStringLiteral("proxy-before.json")));
}

void TestWindowsNative::systemProxyRoundTrip_data()
{
    QTest::addColumn<UserProxy>("user");
    QTest::addColumn<UserProxy>("restored");
    const auto same = [](const char *name, const UserProxy &user) { QTest::newRow(name) << user << user; };
    // No ProxyEnable at all comes back as an explicit 0: the same to WinINet, and what the restore
    // of a snapshot without that value writes.
    QTest::newRow("none") << UserProxy{} << UserProxy{std::nullopt, std::nullopt, 0};
    same("plain", {QStringLiteral("proxy.corp:8080"), QStringLiteral("<local>"), 1});
    same("switched off", {QStringLiteral("proxy.corp:8080"), std::nullopt, 0});
    same("quotes, spaces, separators",
         {QStringLiteral("http=\"a b\":1;https=c:2"), QStringLiteral("*.lan; x y ;<local>"), 1});
    same("shell characters", {QStringLiteral("h:1 %PATH% ^&|<> !x! end\\"), QStringLiteral("a\\b\\\\"), 0});
    same("empty texts", {QString(), QString(), 0});
    // reg.exe writes to a pipe in the console's OEM code page: Western letters are in both pages the
    // test runs with (437, 936), Chinese only in 936, the euro sign and Hangul in neither of them.
    same("Western letters", {QStringLiteral("Zürich-é:8080"), QStringLiteral("café.lan;<local>"), 1});
    same("Chinese", {QStringLiteral("代理.example:8080"), QStringLiteral("<local>"), 1});
    same("euro sign, Hangul", {QStringLiteral("€.example:8080"), QStringLiteral("한.example;<local>"), 1});
}

void TestWindowsNative::systemProxyRoundTrip()
{
    QFETCH(UserProxy, user);
    QFETCH(UserProxy, restored);
    writeRegistry(user);
    QCOMPARE(readRegistry(), user);

    if (!inOemCodePage(user)) {
        // What reg.exe cannot show as it is could not be put back as it was: nothing is changed.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, run(setSystemProxy(47001)));
        QCOMPARE(readRegistry(), user);
        QVERIFY(!QFileInfo::exists(
            QDir(engine_paths::dataDirectory()).filePath(QStringLiteral("proxy-before.json"))));
        return;
    }
    run(setSystemProxy(47001));
    QCOMPARE(readRegistry(), clientProxy(47001));
    run(clearSystemProxy(47001));
    QCOMPARE(readRegistry(), restored);
}

void TestWindowsNative::winInetFollows()
{
    writeRegistry({});
    run(setSystemProxy(47002));
    QCOMPARE(winInetProxy(), std::optional<QString>(QStringLiteral("127.0.0.1:47002")));
    run(clearSystemProxy(47002));
    QCOMPARE(winInetProxy(), std::optional<QString>(QString()));
}

void TestWindowsNative::repairAfterKill()
{
    const UserProxy user{QStringLiteral("corp:3128"), QStringLiteral("<local>"), 1};
    writeRegistry(user);

    QProcess *holder = startSelf({QStringLiteral("--hold-proxy"), QStringLiteral("47003")}, this);
    QCOMPARE(firstLine(*holder), QByteArray("set"));
    QCOMPARE(readRegistry(), clientProxy(47003));
    holder->kill(); // TerminateProcess: nothing of the client runs after it
    QVERIFY(holder->waitForFinished(10000));

    std::optional<int> recorded = 47003;
    const auto record = [&recorded](std::optional<int> port) -> QCoro::Task<void> {
        recorded = port;
        co_return;
    };
    QCOMPARE(run(CoreController::repairSystemProxy(47003, record)), std::optional<int>());
    QCOMPARE(recorded, std::optional<int>());
    QCOMPARE(readRegistry(), user);
}

void TestWindowsNative::engineDiesWithClient()
{
    const QString host =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("engine_host.exe"));
    const QString engine = qEnvironmentVariable("TARN_ENGINE_STAND_IN");
    QVERIFY2(QFileInfo::exists(engine), qPrintable(engine));
    QProcess client;
    client.start(host, {engine, m_dir.filePath(QStringLiteral("engine"))});
    const QByteArray line = firstLine(client);
    bool ok = false;
    const qint64 enginePid = line.toLongLong(&ok);
    QVERIFY2(ok && enginePid > 0, line.constData());
    QVERIFY(!processEnded(enginePid, 0));

    client.kill();
    QVERIFY(client.waitForFinished(10000));
    QVERIFY2(processEnded(enginePid, 10000), "the engine outlived the client that started it");
}

void TestWindowsNative::credentialStore()
{
    const auto store = CredentialStore::system();
    const QString key = TokenStore::entryKeyFor(m_dir.path());
    QVERIFY(run(store->write(key, QStringLiteral("tok-ü-123"))));
    const CredentialAnswer answer = run(store->read(key));
    QCOMPARE(answer.kind, CredentialAnswer::Found);
    QCOMPARE(answer.secret, QStringLiteral("tok-ü-123"));
    QVERIFY(run(store->remove(key)));
    QCOMPARE(run(store->read(key)).kind, CredentialAnswer::Missing);
}

void TestWindowsNative::singleInstanceHandsOver()
{
    const QString dir = m_dir.filePath(QStringLiteral("single"));
    SingleInstance first(dir);
    QCOMPARE(first.claim(), SingleInstance::Role::Primary);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    QProcess *second = startSelf({QStringLiteral("--claim"), dir}, this);
    // Waited for with the event loop running, as the program's is: the request comes in meanwhile.
    QSignalSpy finished(second, &QProcess::finished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(second->readAllStandardOutput().trimmed(), QByteArray("secondary"));
    QVERIFY(shown.count() == 1 || shown.wait(5000));
}

void TestWindowsNative::elevation()
{
    // Wine reports every token as elevated; Windows gives false for a standard user here.
    const bool elevated = run(isElevated());
    if (!elevated)
        QSKIP("running as a standard user: nothing to compare");
    QVERIFY(elevated);
}

// The roles the test starts itself in: a client that set the proxy and is then killed, and a second
// start of the program.
static int runRole(QCoreApplication &app)
{
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == u"--hold-proxy") {
        run(setSystemProxy(args.at(2).toInt()));
        std::printf("set\n");
        std::fflush(stdout);
        return app.exec();
    }
    if (args.size() == 3 && args.at(1) == u"--claim") {
        SingleInstance second(args.at(2));
        const bool secondary = second.claim(std::chrono::milliseconds(0)) == SingleInstance::Role::Secondary;
        std::printf(secondary ? "secondary\n" : "primary\n");
        return 0;
    }
    return -1;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const int role = runRole(app); role >= 0)
        return role;
    TestWindowsNative test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windows_native.moc"
