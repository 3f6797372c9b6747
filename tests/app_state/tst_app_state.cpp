// The application state against the real stand-ins as processes: the development backend, the
// engine stand-in and the Windows commands.
#include "app_home.h"

#include "common/dev_backend.h"
#include "i18n/catalogue.h"
#include "windows/start_with_windows.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

const QString kPassword = QStringLiteral("correct horse 8");

nlohmann::json sz(const std::string &data)
{
    return {{"type", "REG_SZ"}, {"data", data}};
}

nlohmann::json dword(unsigned data)
{
    return {{"type", "REG_DWORD"}, {"data", data}};
}

// Keys sorted, so equal registries compare equal as text and a mismatch reads well.
QString text(const nlohmann::json &values)
{
    return QString::fromStdString(values.dump());
}

// The user's own proxy settings before the client ever ran.
nlohmann::json usersOwnRegistry()
{
    // Must say the same as the snapshot written in startUpRepair, where ProxyEnable is the text
    // "0x1" and comes back as the number 1. The repair is judged by comparing the registry with
    // this.
    return {
        {"ProxyServer", sz("corp-proxy:3128")}, {"ProxyOverride", sz("*.corp")}, {"ProxyEnable", dword(1)}};
}

} // namespace

class TestAppState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartDefaults_data();
    void firstStartDefaults();
    void rightsCheckAfterTheFirstScreen_data();
    void rightsCheckAfterTheFirstScreen();
    void startWithWindowsReadAfterTheFirstScreen();
    void startUpRepair_data();
    void startUpRepair();
    void failedRepairOutlivesQuietActions();
    void unreadableSnapshotIsTold();
    void trialByEmailCode();
    void logInErrors_data();
    void logInErrors();
    void connectProxyOnlyAndRestore();
    void wholePcWithoutRights_data();
    void wholePcWithoutRights();
    void failedRestoreIsShown();
    void unsavedSettingsAreShown();
    void logOutWithoutCredentialStore();
    void expiredAccountCannotConnect();
    void buyClaimAndPay();
    void rejectedOrder();
    void redeemCodes();
    void devicesAndDeletion();
    void loggedInStartRefreshesQuietly();

private:
    // Controls of the development backend that a user cannot reach.
    Json dev(const QString &method, const QString &path, std::optional<Json> body = std::nullopt)
    {
        // A client of its own, apart from the one inside the state under test, so these calls
        // change the backend without the state learning of it until it asks.
        TarnApi api({m_backend->base()}, &m_nam);
        return test_support::run(api._send(method, path, body));
    }
    // The address goes into the query as it is, so test addresses must do without characters such
    // as "&". An answer without a code gives an empty string.
    QString codeFor(const QString &email)
    {
        const Json answer = dev(QStringLiteral("GET"), QStringLiteral("/_dev/code?email=") + email);
        return QString::fromStdString(answer.value("code", std::string()));
    }
    // A new home with the backend configured and a fresh account of its own, logged in.
    std::unique_ptr<AppState> startLoggedIn(const QString &email);

    std::unique_ptr<DevBackend> m_backend;
    std::unique_ptr<AppHome> m_home;
    QNetworkAccessManager m_nam;
    // Counts across all tests and rows, because the test object lives for the whole run. Put into
    // an address, it keeps a data row from meeting the account that the row before it registered.
    int m_accounts = 0;
};

void TestAppState::initTestCase()
{
    // The version that trialByEmailCode expects the update check to report.
    m_backend = std::make_unique<DevBackend>(
        QStringList{QStringLiteral("--latest-version"), QStringLiteral("1.3.0")});
    QVERIFY(!m_backend->base().isEmpty());
}

void TestAppState::init()
{
    // The environment belongs to the process, and the tests that set these variables do not all
    // clear them. Without this a refused registry write or administrator rights would carry over
    // into the next test.
    qunsetenv("TARN_FAKE_ELEVATED");
    qunsetenv("TARN_FAKE_REG_DENY_ADD");
    m_home = std::make_unique<AppHome>();
    // Short enough for the order tests, which wait at most 2000 ms for a change: at 150 ms a poll,
    // that leaves room for about 13 of them.
    m_home->environment.timing.orderPoll = 150ms;
    m_home->environment.timing.probeLimit = 500ms;
}

void TestAppState::cleanup()
{
    // Ends the home here, once the test function has returned and its local states are gone. The
    // destructor of AppHome waits for the work those states left running before its folder is
    // removed.
    m_home.reset();
}

// Registers the address and confirms it with the code the backend gives out. The backend list has
// to be stored before start(), or the state would use the built-in address. A log-in that fails is
// not reported here; the caller notices it by loggedIn().
std::unique_ptr<AppState> TestAppState::startLoggedIn(const QString &email)
{
    m_home->prefs->setList(Preferences::kBackends, {m_backend->base()});
    auto state = m_home->start();
    if (test_support::run(state->login(email, kPassword, true)) == u"email_not_verified")
        test_support::run(state->verifyCode(codeFor(email)));
    return state;
}

void TestAppState::firstStartDefaults_data()
{
    QTest::addColumn<bool>("elevated");
    // A QVariant, because there are three cases: an invalid one means nothing was stored, which
    // differs from a stored false. With nothing stored the tunnel follows the rights; a stored
    // choice wins in both directions, as the last two rows show.
    QTest::addColumn<QVariant>("storedTun");
    QTest::addColumn<bool>("tun");

    QTest::newRow("user, nothing stored") << false << QVariant() << false;
    QTest::newRow("administrator, nothing stored") << true << QVariant() << true;
    QTest::newRow("administrator, stored proxy only") << true << QVariant(false) << false;
    QTest::newRow("user, stored whole PC") << false << QVariant(true) << true;
}

void TestAppState::firstStartDefaults()
{
    QFETCH(bool, elevated);
    QFETCH(QVariant, storedTun);
    QFETCH(bool, tun);
    qputenv("TARN_FAKE_ELEVATED", elevated ? "1" : "0");
    if (storedTun.isValid())
        m_home->prefs->setBoolean(Preferences::kTun, storedTun.toBool());

    const auto state = m_home->start();
    QCOMPARE(state->elevated(), elevated);
    QCOMPARE(state->tun(), tun);
    QCOMPARE(state->themeMode(), QStringLiteral("system"));
    QCOMPARE(state->accent(), 0);
    QCOMPARE(state->global(), false);
    // No language is stored, so the answer depends on the machine the test runs on. The
    // expectation is worked out from the same system locale instead of naming one language.
    QCOMPARE(state->lang(), i18n::resolveLanguage(QString(), QLocale::system().name()));
    QCOMPARE(state->backends(), QStringList{QStringLiteral("https://api.tarnvpn.net:8443")});
    QVERIFY(state->hasBackend());
    QVERIFY(!state->loggedIn());
    QVERIFY(!state->starting());
    QVERIFY(state->localProfiles().isEmpty());
    QCOMPARE(state->selectedKey(), std::nullopt);
    QCOMPARE(state->core()->status(), CoreStatus::disconnected);
}

void TestAppState::rightsCheckAfterTheFirstScreen_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("welcome: asked after the first screen") << false;
    QTest::newRow("a login: asked before, its screens show the tunnel's default") << true;
}

// The program asks for the rights check late where it starts a process; the answer is the same.
void TestAppState::rightsCheckAfterTheFirstScreen()
{
    QFETCH(bool, loggedIn);
    qputenv("TARN_FAKE_ELEVATED", "1");
    if (loggedIn)
        QVERIFY(startLoggedIn(QStringLiteral("rights%1@example.cn").arg(++m_accounts))->loggedIn());
    m_home->environment.processesAfterScreen = true;
    const auto state = m_home->start();
    QCOMPARE(state->loggedIn(), loggedIn);
    QCOMPARE(state->elevated(), loggedIn);
    QCOMPARE(state->tun(), loggedIn);

    QSignalSpy changed(state.get(), &AppState::changed);
    state->afterFirstScreen();
    QTRY_VERIFY(state->elevated());
    QVERIFY(state->tun());
    QCOMPARE(changed.isEmpty(), loggedIn);
    // Once: a second call asks nothing.
    state->afterFirstScreen();
    QTRY_COMPARE(AppState::detachedRunning(), 0);
}

// "Start with Windows" is read with Windows' reg: the program asks once its first screen is up.
void TestAppState::startWithWindowsReadAfterTheFirstScreen()
{
    test_support::run(start_with_windows::write(true, QStringLiteral("/opt/tarn-vpn")));
    m_home->environment.processesAfterScreen = true;
    const auto state = m_home->start();
    QTRY_COMPARE(AppState::detachedRunning(), 0);
    QVERIFY(!state->startWithWindows());
    state->afterFirstScreen();
    QTRY_VERIFY(state->startWithWindows());
}

void TestAppState::startUpRepair_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("deny");
    QTest::addColumn<bool>("repaired");

    QTest::newRow("nothing recorded") << false << QString() << false;
    QTest::newRow("recorded port") << true << QString() << true;
    QTest::newRow("recorded port, registry refuses") << true << QStringLiteral("*") << false;
}

void TestAppState::startUpRepair()
{
    QFETCH(bool, recorded);
    QFETCH(QString, deny);
    QFETCH(bool, repaired);

    // What a run that crashed while connected left: its proxy in the registry, the user's own
    // settings in the snapshot, and the port in the preferences.
    const int port = 50123;
    QDir().mkpath(m_home->dataDir());
    QFile snapshot(QDir(m_home->dataDir()).filePath(QStringLiteral("proxy-before.json")));
    QVERIFY(snapshot.open(QIODevice::WriteOnly));
    snapshot.write(R"({"ProxyServer":"corp-proxy:3128","ProxyOverride":"*.corp","ProxyEnable":"0x1"})");
    snapshot.close();
    const nlohmann::json left = {{"ProxyServer", sz("127.0.0.1:50123")},
                                 {"ProxyOverride", sz("localhost;127.*;10.*;172.16.*;192.168.*;<local>")},
                                 {"ProxyEnable", dword(1)}};
    m_home->setRegistry(left);
    // The port in the preferences is what makes the start repair anything. Without it the same
    // proxy in the registry and the same snapshot on disk must be left as they are, which the
    // first row checks.
    if (recorded)
        m_home->prefs->setInteger(Preferences::kProxyPort, port);
    if (!deny.isEmpty())
        qputenv("TARN_FAKE_REG_DENY_ADD", deny.toLatin1());

    const auto state = m_home->start();
    // A repair that failed is on screen from the start, apart from the actions' errors.
    QCOMPARE(state->systemNotice(), recorded && !repaired ? QStringLiteral("proxy_not_restored") : QString());
    QCOMPARE(state->error(), std::nullopt);
    if (repaired) {
        // A finished repair clears up all three traces: the registry holds the user's settings
        // again, and the snapshot and the recorded port are gone, so the next start has nothing
        // left to repair.
        QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
        QVERIFY(!snapshot.exists());
        QCOMPARE(m_home->prefs->integer(Preferences::kProxyPort), std::nullopt);
    } else {
        // Untouched without a record; kept for the next start when the repair failed.
        QCOMPARE(m_home->registryText(), text(left));
        QVERIFY(snapshot.exists());
        QCOMPARE(m_home->prefs->integer(Preferences::kProxyPort),
                 recorded ? std::optional<int>(port) : std::nullopt);
    }
}

// The realistic case: only a connected user leaves a record behind. The quiet account refresh at
// start, a quiet device load and a failing action leave the failed repair in sight; a restore that
// succeeds (the next connect) ends it. A quiet action also leaves an action's error alone.
void TestAppState::failedRepairOutlivesQuietActions()
{
    const QString email = QStringLiteral("repair%1@example.cn").arg(++m_accounts);
    // Logs in and drops the state at once, keeping the token in the home. The leftovers of the
    // crash are laid down afterwards, so that the start under test is the one that finds them.
    startLoggedIn(email).reset();
    const nlohmann::json left = {{"ProxyServer", sz("127.0.0.1:50123")}, {"ProxyEnable", dword(1)}};
    m_home->setRegistry(left);
    m_home->prefs->setInteger(Preferences::kProxyPort, 50123);
    // Proxy only, so that the connects further down need no administrator rights.
    m_home->prefs->setBoolean(Preferences::kTun, false);
    qputenv("TARN_FAKE_REG_DENY_ADD", "*");

    const auto state = m_home->start();
    // A user is present, so the quiet refresh of the start has been answered. The notice checked
    // next has therefore outlived it.
    QVERIFY(state->loggedIn() && state->user());
    const QString notice = QStringLiteral("proxy_not_restored");
    QCOMPARE(state->systemNotice(), notice);
    QCOMPARE(state->systemNoticeText(), i18n::trError(state->lang(), notice));
    QCOMPARE(test_support::run(state->loadDevices(true)), QString());
    QCOMPARE(state->systemNotice(), notice);

    // A failing action fills error() and leaves the notice, which is kept apart. The quiet calls
    // that follow succeed, and must not wipe out this error either.
    QCOMPARE(test_support::run(state->redeem(QStringLiteral("NOT-A-CODE"))), QStringLiteral("invalid_code"));
    QCOMPARE(state->systemNotice(), notice);
    QCOMPARE(test_support::run(state->loadDevices(true)), QString());
    QCOMPARE(state->error(), QStringLiteral("invalid_code"));
    QCOMPARE(test_support::run(state->refreshAccount(true)), QString());
    QCOMPARE(state->error(), QStringLiteral("invalid_code"));

    qunsetenv("TARN_FAKE_REG_DENY_ADD");
    // The registry takes writes again, so this connect can carry out the restore that failed at
    // the start, and the notice goes. The second call disconnects, and its own restore must not
    // bring the notice back.
    QCOMPARE(test_support::run(state->toggleConnect()), QString());
    QCOMPARE(state->systemNotice(), QString());
    QCOMPARE(test_support::run(state->toggleConnect()), QString());
    QCOMPARE(state->systemNotice(), QString());
}

// A snapshot that does not read costs the user's earlier settings: the proxy goes off, the file is
// set aside, and the state says so and where, until the next connect takes the settings anew.
void TestAppState::unreadableSnapshotIsTold()
{
    QDir().mkpath(m_home->dataDir());
    const QString snapshot = QDir(m_home->dataDir()).filePath(QStringLiteral("proxy-before.json"));
    QFile file(snapshot);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Cut off in the middle of a string, so the file exists but cannot be parsed.
    file.write("{\"ProxyServer\":\"corp-pro");
    file.close();
    m_home->setRegistry({{"ProxyServer", sz("127.0.0.1:50123")}, {"ProxyEnable", dword(1)}});
    m_home->prefs->setInteger(Preferences::kProxyPort, 50123);

    const auto state = m_home->start();
    const QString aside = snapshot + QStringLiteral(".unreadable");
    QVERIFY(QFile::exists(aside));
    // Another code than proxy_not_restored, because here the earlier settings are lost and a later
    // try would not bring them back.
    QCOMPARE(state->systemNotice(), QStringLiteral("proxy_settings_set_aside"));
    QVERIFY(state->systemNoticeText().contains(QDir::toNativeSeparators(aside)));
    QCOMPARE(state->error(), std::nullopt);
}

void TestAppState::trialByEmailCode()
{
    m_home->prefs->setList(Preferences::kBackends, {m_backend->base()});
    const auto state = m_home->start();
    const QString email = QStringLiteral("trial%1@example.cn").arg(++m_accounts);

    // For a new address this code is the next step and not a failure: it is returned, but error()
    // stays empty. The state remembers the address in pendingEmail(), since verifyCode is given
    // the code alone.
    QCOMPARE(test_support::run(state->login(email, kPassword, true)), QStringLiteral("email_not_verified"));
    QCOMPARE(state->pendingEmail(), email);
    QCOMPARE(state->error(), std::nullopt);
    QVERIFY(!state->loggedIn());

    QCOMPARE(test_support::run(state->verifyCode(QStringLiteral("000000"))), QStringLiteral("invalid_code"));
    // A wrong code keeps the address pending, so the user can type another one without registering
    // again.
    QCOMPARE(state->pendingEmail(), email);

    QCOMPARE(test_support::run(state->verifyCode(codeFor(email))), QString());
    QVERIFY(state->loggedIn());
    QCOMPARE(state->pendingEmail(), std::nullopt);
    QVERIFY(state->user() && state->user()->active && !state->user()->isVip());
    QVERIFY(state->onTrial());
    QCOMPARE(state->daysLeft(), 3); // whole days rounded up: three days, less the moments since
    QVERIFY(!state->servers().isEmpty());
    QVERIFY(state->isAuto());
    QVERIFY(state->canConnect());
    QVERIFY(!state->needsPayment());
    // The token went to the credential store, never to the preferences file.
    QCOMPARE(m_home->keychain->entries.size(), 1);
    QCOMPARE(m_home->prefs->text(Preferences::kToken), std::nullopt);
    // The quiet plan load and the update check ran along.
    QTRY_VERIFY(!state->plans().isEmpty());
    QTRY_COMPARE(state->latestVersion(), QStringLiteral("1.3.0"));
}

void TestAppState::logInErrors_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("registerAccount");
    QTest::addColumn<QString>("code");

    QTest::newRow("wrong password") << "known@example.cn"
                                    << "not the password" << false << "wrong_email_or_password";
    QTest::newRow("address taken") << "known@example.cn" << kPassword << true << "email_taken";
    QTest::newRow("not an address") << "nobody" << kPassword << true << "invalid_email";
    QTest::newRow("short password") << "short@example.cn"
                                    << "123" << true << "password_too_short";
}

void TestAppState::logInErrors()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, registerAccount);
    QFETCH(QString, code);
    m_home->prefs->setList(Preferences::kBackends, {m_backend->base()});
    const auto state = m_home->start();
    // The rows share this address and the backend outlives their homes. The first row registers
    // and verifies it; in later rows the same call is answered with email_taken, so no code is
    // fetched. The log-out after it brings all rows to the same point.
    if (test_support::run(state->login(QStringLiteral("known@example.cn"), kPassword, true)) ==
        u"email_not_verified")
        test_support::run(state->verifyCode(codeFor(QStringLiteral("known@example.cn"))));
    test_support::run(state->logout());

    QCOMPARE(test_support::run(state->login(email, password, registerAccount)), code);
    // The code is both returned to the caller and kept for the screen. Busy has to be off again,
    // or a failed attempt would leave the form blocked.
    QCOMPARE(state->error(), code);
    QVERIFY(!state->loggedIn());
    QVERIFY(!state->busy());
}

void TestAppState::connectProxyOnlyAndRestore()
{
    const auto state = startLoggedIn(QStringLiteral("proxy%1@example.cn").arg(++m_accounts));
    // Put in place before the connect, which has to save these settings before it writes its own
    // proxy over them.
    m_home->setRegistry(usersOwnRegistry());
    state->setTun(false);

    QCOMPARE(test_support::run(state->toggleConnect()), QString());
    QCOMPARE(state->core()->status(), CoreStatus::connected);
    const std::optional<int> port = m_home->prefs->integer(Preferences::kProxyPort);
    QVERIFY(port);
    // The port is chosen while connecting, so the test reads it from the record. Record and
    // registry must agree: the recorded port is what a start after a crash goes by.
    QCOMPARE(QString::fromStdString(m_home->registry()["ProxyServer"]["data"].get<std::string>()),
             QStringLiteral("127.0.0.1:%1").arg(*port));
    QVERIFY(state->lastServer() && state->lastServer()->id);
    QVERIFY(state->_accountTunnel());
    QVERIFY(state->connectedMs() >= 0);

    // A tap while connected disconnects without touching busy or error.
    QCOMPARE(test_support::run(state->toggleConnect()), QString());
    QCOMPARE(state->core()->status(), CoreStatus::disconnected);
    // Compared as a whole, so a value left behind, missing or of another type shows up as well as
    // a wrong one. With the record gone too, the next start will not try to repair anything.
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
    QCOMPARE(m_home->prefs->integer(Preferences::kProxyPort), std::nullopt);
    QCOMPARE(state->connectedMs(), 0);
}

// A disconnect whose restore is refused leaves the user offline: it ends with the error on screen,
// the record kept, and the next connect retries the restore before anything else.
// "Whole PC" without rights: an administrator is pointed at the restart, a standard user, whom
// a restart would not help, at an administrator account.
void TestAppState::wholePcWithoutRights_data()
{
    QTest::addColumn<bool>("administratorAccount");
    QTest::addColumn<QString>("code");
    QTest::newRow("administrator, not elevated") << true << QStringLiteral("needs_admin");
    QTest::newRow("standard user") << false << QStringLiteral("admin_account_needed");
}

void TestAppState::wholePcWithoutRights()
{
    QFETCH(bool, administratorAccount);
    QFETCH(QString, code);
    // Set before startLoggedIn, because start() hands the state a copy of the environment; a later
    // change would not reach it.
    m_home->environment.administratorAccount = [administratorAccount]() { return administratorAccount; };
    const auto state = startLoggedIn(QStringLiteral("whole%1@example.cn").arg(++m_accounts));
    QVERIFY(!state->elevated());
    QCOMPARE(state->administratorAccount(), administratorAccount);
    state->setTun(true);

    QCOMPARE(test_support::run(state->toggleConnect()), code);
    QCOMPARE(state->error(), code);
    QCOMPARE(state->core()->status(), CoreStatus::disconnected);
}

void TestAppState::failedRestoreIsShown()
{
    const auto state = startLoggedIn(QStringLiteral("restore%1@example.cn").arg(++m_accounts));
    m_home->setRegistry(usersOwnRegistry());
    state->setTun(false);
    QCOMPARE(test_support::run(state->toggleConnect()), QString());
    const std::optional<int> port = m_home->prefs->integer(Preferences::kProxyPort);
    QVERIFY(port);

    // Refuses this one value. Since others may still be written, the registry can end up between
    // the two sets of settings, which is why the test records what is left further down instead of
    // expecting a fixed text.
    qputenv("TARN_FAKE_REG_DENY_ADD", "ProxyServer");
    QCOMPARE(test_support::run(state->toggleConnect()), QStringLiteral("proxy_not_restored"));
    QCOMPARE(state->core()->status(), CoreStatus::disconnected);
    QCOMPARE(state->systemNotice(), QStringLiteral("proxy_not_restored"));
    QCOMPARE(state->systemNoticeText(), i18n::tr(state->lang(), QStringLiteral("err_proxy_not_restored")));
    // The record has to survive a failed restore, because it is what later attempts go by.
    QCOMPARE(m_home->prefs->integer(Preferences::kProxyPort), port);
    const QString left = m_home->registryText();
    QVERIFY(left.contains(QStringLiteral("127.0.0.1:%1").arg(*port)));

    // Still refused: the connect says the same and touches nothing.
    QCOMPARE(test_support::run(state->toggleConnect()), QStringLiteral("proxy_not_restored"));
    QCOMPARE(m_home->registryText(), left);

    qunsetenv("TARN_FAKE_REG_DENY_ADD");
    QCOMPARE(test_support::run(state->toggleConnect()), QString());
    QCOMPARE(state->core()->status(), CoreStatus::connected);
    QCOMPARE(test_support::run(state->toggleConnect()), QString());
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
    QCOMPARE(m_home->prefs->integer(Preferences::kProxyPort), std::nullopt);
}

// A store that refuses writes: a setting is told once; a connect stops before the registry is
// touched, because without the record a crash could not be repaired.
void TestAppState::unsavedSettingsAreShown()
{
    const auto state = startLoggedIn(QStringLiteral("unsaved%1@example.cn").arg(++m_accounts));
    m_home->setRegistry(usersOwnRegistry());
    state->setTun(false);
    // Comes after the log-in and setTun, which store preferences themselves.
    m_home->blockPreferences();

    state->setLang(QStringLiteral("fr"));
    QCOMPARE(state->error().value_or(QString()), QStringLiteral("settings_not_saved"));
    // The choice holds for the running program even though it could not be written.
    QCOMPARE(state->lang(), QStringLiteral("fr"));
    QCOMPARE(test_support::run(state->refreshAccount()), QString());
    // This write fails like the one for the language, but the refresh in between has ended that
    // message and the user is not told a second time.
    state->setAccent(2);
    QCOMPARE(state->error(), std::nullopt);

    QCOMPARE(test_support::run(state->toggleConnect()), QStringLiteral("settings_not_saved"));
    QCOMPARE(state->core()->status(), CoreStatus::disconnected);
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
    // No snapshot either: the connect stopped before it saved anything of the user's proxy
    // settings.
    QVERIFY(!QFileInfo::exists(QDir(m_home->dataDir()).filePath(QStringLiteral("proxy-before.json"))));
}

// The token cannot be removed at log-out: said at once, and removed by the next start instead of
// logging the user back in.
void TestAppState::logOutWithoutCredentialStore()
{
    startLoggedIn(QStringLiteral("logout%1@example.cn").arg(++m_accounts));
    const auto state = m_home->start();
    QVERIFY(state->loggedIn());
    // Switched off after the start, which needed the store to find the token.
    m_home->keychain->available = false;
    // The log-out itself counts as done, so it returns no code; the token that stayed behind is
    // reported through error() alone.
    QCOMPARE(test_support::run(state->logout()), QString());
    QVERIFY(!state->loggedIn());
    QCOMPARE(state->error().value_or(QString()), QStringLiteral("token_not_removed"));
    QCOMPARE(m_home->keychain->entries.size(), 1);

    m_home->keychain->available = true;
    // The store works again and still holds a token. Without the clean-up that this start owes,
    // the user would be logged in again after having logged out.
    const auto next = m_home->start();
    QVERIFY(!next->loggedIn());
    QVERIFY(m_home->keychain->entries.isEmpty());
}

void TestAppState::expiredAccountCannotConnect()
{
    const QString email = QStringLiteral("expired%1@example.cn").arg(++m_accounts);
    const auto state = startLoggedIn(email);
    // Ends the subscription on the backend without a word to the state, which still has the active
    // account from its log-in. The refusal comes out when connecting.
    dev(QStringLiteral("POST"), QStringLiteral("/_dev/users/expire"), Json{{"email", email.toStdString()}});

    QCOMPARE(test_support::run(state->toggleConnect()), QStringLiteral("subscription_expired"));
    QVERIFY(state->needsPayment());
    QCOMPARE(state->core()->status(), CoreStatus::disconnected);
    QCOMPARE(state->daysLeft(), 0);
}

void TestAppState::buyClaimAndPay()
{
    const QString email = QStringLiteral("buyer%1@example.cn").arg(++m_accounts);
    const auto state = startLoggedIn(email);
    QCOMPARE(test_support::run(state->loadPlans()), QString());
    QVERIFY(state->methods().contains(QStringLiteral("alipay")));

    QCOMPARE(test_support::run(state->startOrder(QStringLiteral("month"), QStringLiteral("alipay"))),
             QString());
    QVERIFY(state->order() && !state->order()->claimed);
    QVERIFY(state->orderPolling());
    QVERIFY(state->qrUrl(QStringLiteral("alipay"))->endsWith(QStringLiteral("/pay-qr/alipay")));

    // Claiming says that the user has paid; it does not make the order paid. That takes the call
    // to the backend below, which stands for the payment being confirmed.
    QCOMPARE(test_support::run(state->claimOrder()), QString());
    QVERIFY(state->order()->claimed);
    dev(QStringLiteral("POST"), QStringLiteral("/_dev/orders/%1/pay").arg(state->order()->id));

    // No call is made to the state here: its own polling has to notice the payment, and then stop.
    QTRY_VERIFY_WITH_TIMEOUT(state->order()->paid(), 2000);
    QVERIFY(!state->orderPolling());
    // Waited for separately, because the account is brought up to date after the order and may
    // still show the trial when the order already counts as paid.
    QTRY_VERIFY(state->user()->isVip());
    QVERIFY(state->user()->active);
    QVERIFY(!state->onTrial());

    state->cancelOrderView();
    QCOMPARE(state->order(), std::nullopt);
}

void TestAppState::rejectedOrder()
{
    const auto state = startLoggedIn(QStringLiteral("rejected%1@example.cn").arg(++m_accounts));
    QCOMPARE(test_support::run(state->startOrder(QStringLiteral("year"), QStringLiteral("wechat"))),
             QString());
    dev(QStringLiteral("POST"), QStringLiteral("/_dev/orders/%1/reject").arg(state->order()->id));

    QTRY_COMPARE_WITH_TIMEOUT(state->order()->status, QStringLiteral("rejected"), 2000);
    // The tick after a rejection stops the watch without asking again.
    QTRY_VERIFY_WITH_TIMEOUT(!state->orderPolling(), 2000);
    QCOMPARE(state->order()->status, QStringLiteral("rejected"));

    // An order that cannot be started must not replace the one on screen, so the status is still
    // that of the rejected order.
    QCOMPARE(test_support::run(state->startOrder(QStringLiteral("nope"), QStringLiteral("wechat"))),
             QStringLiteral("invalid_plan"));
    QCOMPARE(state->order()->status, QStringLiteral("rejected"));
}

void TestAppState::redeemCodes()
{
    const auto state = startLoggedIn(QStringLiteral("redeem%1@example.cn").arg(++m_accounts));
    // The backend keeps its codes for the whole run, so the code carries the account number to
    // stay unique.
    const QString code = QStringLiteral("TEST-%1-AAAA-BBBB").arg(m_accounts);
    dev(QStringLiteral("POST"), QStringLiteral("/_dev/redeem-codes"),
        Json{{"code", code.toStdString()}, {"plan", "vip"}, {"days", 30}});

    QCOMPARE(test_support::run(state->redeem(code)), QString());
    QCOMPARE(state->lastRedeem(), std::make_pair(QStringLiteral("vip"), 30));
    QVERIFY(state->user()->isVip());

    QCOMPARE(test_support::run(state->redeem(code)), QStringLiteral("code_already_used"));
    // The failed second try clears the result of the first, so the screen cannot show 30 days as
    // just added. What was already gained stays: the account is still VIP.
    QCOMPARE(state->lastRedeem(), std::nullopt);
    QCOMPARE(test_support::run(state->redeem(QStringLiteral("NOPE"))), QStringLiteral("invalid_code"));
    QVERIFY(state->user()->isVip());
}

void TestAppState::devicesAndDeletion()
{
    const QString email = QStringLiteral("devices%1@example.cn").arg(++m_accounts);
    const auto state = startLoggedIn(email);
    // Three more sign-ins from elsewhere: the oldest is signed out, the limit holds.
    for (int i = 0; i < 3; ++i) {
        // Each client logs in as another device. With this PC that makes four against a limit of
        // three, so the oldest, this PC, loses its place. After the log-in further down the same
        // rule drops the first of these three, and again three remain.
        TarnApi other({m_backend->base()}, &m_nam);
        test_support::run(other.login(email, kPassword));
    }
    QCOMPARE(test_support::run(state->loadDevices()), QStringLiteral("login_required"));
    // This PC was the oldest: the answer ended the log-in, and everything of the account went.
    QVERIFY(!state->loggedIn());
    // The welcome screen offers the log-in again, for the same address.
    QCOMPARE(state->leftReason(), QStringLiteral("revoked"));
    QCOMPARE(state->leftEmail(), email);
    QCOMPARE(state->user(), std::nullopt);
    QVERIFY(state->servers().isEmpty());
    QVERIFY(m_home->keychain->entries.isEmpty());

    QCOMPARE(test_support::run(state->login(email, kPassword, false)), QString());
    QCOMPARE(state->leftReason(), QString());
    QCOMPARE(test_support::run(state->loadDevices()), QString());
    QCOMPARE(state->devices().size(), 3);
    QCOMPARE(state->deviceLimit(), 3);
    // Looks for a device other than this PC; the list was just seen to hold three. After its
    // removal two are left.
    const auto other = std::find_if(state->devices().begin(), state->devices().end(),
                                    [](const DeviceInfo &d) { return !d.current; });
    QCOMPARE(test_support::run(state->removeDevice(other->id)), QString());
    QCOMPARE(state->devices().size(), 2);

    QCOMPARE(test_support::run(state->deleteAccount(QStringLiteral("wrong"))),
             QStringLiteral("wrong_password"));
    // A wrong password leaves the account and the log-in untouched; the right one ends both.
    QVERIFY(state->loggedIn());
    QCOMPARE(test_support::run(state->deleteAccount(kPassword)), QString());
    QVERIFY(!state->loggedIn());
    QCOMPARE(state->leftReason(), QStringLiteral("deleted"));
    QVERIFY(state->devices().isEmpty());
    // A deleted account is answered with the same code as a wrong password in logInErrors.
    QCOMPARE(test_support::run(state->login(email, kPassword, false)),
             QStringLiteral("wrong_email_or_password"));
}

void TestAppState::loggedInStartRefreshesQuietly()
{
    // The block ends the first state before the second starts; the home stays, and with it the
    // token and the backend list.
    const QString email = QStringLiteral("again%1@example.cn").arg(++m_accounts);
    {
        const auto first = startLoggedIn(email);
        QVERIFY(first->loggedIn());
    }
    // The next start finds the token, refreshes before the first screen decides, then probes.
    const auto state = m_home->start();
    QVERIFY(state->loggedIn());
    QVERIFY(state->user() && state->user()->email == email);
    QVERIFY(!state->servers().isEmpty());
    QCOMPARE(state->error(), std::nullopt);
    // Both halves are needed: before the probes begin pinging() may be false as well, so the
    // results have to be there too.
    QTRY_VERIFY(!state->pinging() && !state->pings().isEmpty());
}

QTEST_GUILESS_MAIN(TestAppState)
#include "tst_app_state.moc"
