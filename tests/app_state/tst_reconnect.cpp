// Set and forget: the reconnect schedule on its own, then the application state against the real
// stand-ins (development backend, engine, reg): a drop, a network change or a resume brings the
// tunnel back with the user's proxy exact at every step; the give-up; what stops it at once; the
// Run entry; the connect on start.
#include "app_home.h"

#include "common/dev_backend.h"
#include "windows/command_runner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using Json = nlohmann::ordered_json;
using Outcome = Reconnector::Outcome;

namespace {

const QString kPassword = QStringLiteral("correct horse 8");
const QString kProgram = QStringLiteral("/opt/Tarn VPN/tarn-vpn");

nlohmann::json sz(const std::string &data)
{
    return {{"type", "REG_SZ"}, {"data", data}};
}

nlohmann::json usersOwnRegistry()
{
    return {{"ProxyServer", sz("corp-proxy:3128")},
            {"ProxyOverride", sz("*.corp")},
            {"ProxyEnable", {{"type", "REG_DWORD"}, {"data", 1}}}};
}

QString text(const nlohmann::json &values)
{
    return QString::fromStdString(values.dump());
}

ReconnectTiming quick(std::chrono::milliseconds wait)
{
    ReconnectTiming timing;
    timing.waits = {wait};
    return timing;
}

// How often the engine was started, counted from the controller's own changes.
struct StartCounter
{
    int starts = 0;
    CoreStatus last = CoreStatus::disconnected;

    void watch(CoreController *core)
    {
        last = core->status();
        QObject::connect(core, &CoreController::changed, core, [this, core]() {
            if (core->status() == CoreStatus::connecting && last != CoreStatus::connecting)
                ++starts;
            last = core->status();
        });
    }
};

} // namespace

class TestReconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The schedule alone
    void waitsGrowAndItGivesUp();
    void cancelHurryAndStop();
    void dropSoonAfterReconnectCountsOn();

    // Against the stand-ins
    void dropReconnectsWithTheProxyExact();
    void networkChangeOrResumeRestarts_data();
    void networkChangeOrResumeRestarts();
    void networkIsWatchedOnceConnected();
    void givesUpAfterTenFailures();
    void stopsAtOnce_data();
    void stopsAtOnce();
    void expiredAccountStopsIt();
    void offLeavesTheDropShown();
    void startWithWindows();
    void connectOnStart_data();
    void connectOnStart();

private:
    std::unique_ptr<AppState> startLoggedIn(const QString &email);
    QString nextEmail() { return QStringLiteral("again%1@example.cn").arg(++m_accounts); }
    Json dev(const QString &path, const Json &body)
    {
        TarnApi api({m_backend->base()}, &m_nam);
        return test_support::run(api._send(QStringLiteral("POST"), path, body));
    }
    // Connected in "Proxy only" over the user's own proxy settings; the engine drops on `drop()`.
    std::unique_ptr<AppState> connectedOverUsersProxy(StartCounter *counter = nullptr);
    void drop() const
    {
        QFile marker(m_dropFile);
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }
    std::optional<int> recordedPort() const { return m_home->prefs->integer(Preferences::kProxyPort); }
    QString oursAt(int port) const
    {
        auto values = usersOwnRegistry();
        values["ProxyServer"] = sz(QStringLiteral("127.0.0.1:%1").arg(port).toStdString());
        values["ProxyOverride"] = sz("localhost;127.*;10.*;172.16.*;192.168.*;<local>");
        return text(values);
    }
    QString snapshotPath() const { return m_home->dataDir() + QStringLiteral("/proxy-before.json"); }
    SystemEvents &events() const { return *m_home->environment.events; }

    std::unique_ptr<DevBackend> m_backend;
    std::unique_ptr<AppHome> m_home;
    QNetworkAccessManager m_nam;
    QString m_dropFile;
    QString m_email;
    int m_accounts = 0;
};

void TestReconnect::initTestCase()
{
    m_backend = std::make_unique<DevBackend>();
    QVERIFY(!m_backend->base().isEmpty());
}

void TestReconnect::init()
{
    m_home = std::make_unique<AppHome>();
    m_home->environment.timing.reconnect = quick(150ms);
    m_home->environment.programPath = kProgram;
    m_dropFile = m_home->dataDir() + QStringLiteral("-drop");
    qputenv("FAKE_ENGINE_DROP_FILE", m_dropFile.toLocal8Bit());
}

void TestReconnect::cleanup()
{
    m_home.reset();
    qunsetenv("FAKE_ENGINE_DROP_FILE");
    qunsetenv("FAKE_ENGINE_EXIT_CODE");
    qunsetenv("TARN_FAKE_REG_DENY_ADD");
}

std::unique_ptr<AppState> TestReconnect::startLoggedIn(const QString &email)
{
    m_email = email;
    m_home->prefs->setList(Preferences::kBackends, {m_backend->base()});
    auto state = m_home->start();
    if (test_support::run(state->login(email, kPassword, true)) == u"email_not_verified") {
        const Json answer = [&] {
            TarnApi api({m_backend->base()}, &m_nam);
            return test_support::run(
                api._send(QStringLiteral("GET"), QStringLiteral("/_dev/code?email=") + email));
        }();
        test_support::run(state->verifyCode(QString::fromStdString(answer.value("code", std::string()))));
    }
    return state;
}

std::unique_ptr<AppState> TestReconnect::connectedOverUsersProxy(StartCounter *counter)
{
    auto state = startLoggedIn(nextEmail());
    m_home->setRegistry(usersOwnRegistry());
    state->setTun(false);
    if (counter)
        counter->watch(state->core());
    if (test_support::run(state->toggleConnect()) != QString() ||
        state->core()->status() != CoreStatus::connected)
        qWarning("the first connect failed");
    return state;
}

// --- the schedule alone ---------------------------------------------------------------------------

void TestReconnect::waitsGrowAndItGivesUp()
{
    // The product's own schedule: 1, 2, 5, 10, 30 s, then every 30 s, ten attempts.
    const ReconnectTiming product;
    QCOMPARE(product.maxAttempts, 10);
    QCOMPARE(product.waits, (QList<std::chrono::milliseconds>{1s, 2s, 5s, 10s, 30s}));

    ReconnectTiming timing;
    timing.waits = {5ms, 20ms, 60ms};
    QElapsedTimer clock;
    QList<qint64> at;
    QList<int> numbers;
    Reconnector *reconnector = nullptr;
    Reconnector r(
        [&]() -> QCoro::Task<Outcome> {
            at.append(clock.elapsed());
            numbers.append(reconnector->attempt());
            co_return Outcome::failed;
        },
        timing);
    reconnector = &r;
    QSignalSpy gaveUp(&r, &Reconnector::gaveUp);
    clock.start();
    r.start();
    QVERIFY(r.active());
    QCOMPARE(r.attempt(), 1);
    QVERIFY(r.waiting());
    QVERIFY(gaveUp.wait(5000));
    QCOMPARE(numbers, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QVERIFY(!r.active());
    QCOMPARE(r.attempt(), 0);
    // Each wait at least as long as its step (a coarse timer may end 5 % early); the last repeats.
    for (int i = 1; i < at.size(); ++i) {
        const qint64 step = timing.waits.at(qMin(i, 2)).count();
        QVERIFY2(at[i] - at[i - 1] >= step * 95 / 100, qPrintable(QStringLiteral("attempt %1").arg(i + 1)));
    }
    QTest::qWait(100);
    QCOMPARE(at.size(), 10);
    QCOMPARE(gaveUp.size(), 1);
}

void TestReconnect::cancelHurryAndStop()
{
    int attempts = 0;
    Outcome next = Outcome::failed;
    Reconnector r(
        [&]() -> QCoro::Task<Outcome> {
            ++attempts;
            co_return next;
        },
        quick(10s));
    QSignalSpy gaveUp(&r, &Reconnector::gaveUp);

    // Cancelled while it waits: no attempt, ever.
    r.start();
    r.cancel();
    QVERIFY(!r.active());
    QCOMPARE(r.attempt(), 0);
    QTest::qWait(50);
    QCOMPARE(attempts, 0);

    // Hurried: the wait ends now; a failure waits again; a hurry with nothing under way does nothing.
    r.start();
    r.hurry();
    QTRY_COMPARE(attempts, 1);
    QTRY_COMPARE(r.attempt(), 2);
    QVERIFY(r.waiting());
    r.cancel();
    r.hurry();
    QTest::qWait(50);
    QCOMPARE(attempts, 1);

    // An attempt that says trying again cannot help ends it without a give-up.
    next = Outcome::stop;
    r.start();
    r.hurry();
    QTRY_COMPARE(attempts, 2);
    QTRY_VERIFY(!r.active());
    QCOMPARE(gaveUp.size(), 0);
}

void TestReconnect::dropSoonAfterReconnectCountsOn()
{
    ReconnectTiming timing = quick(10s);
    Reconnector r([]() -> QCoro::Task<Outcome> { co_return Outcome::connected; }, timing);
    r.start();
    r.hurry();
    QTRY_VERIFY(!r.active());
    // Down again at once: the count goes on, so an engine that fails after every start is given up on.
    r.start();
    QCOMPARE(r.attempt(), 2);
    r.cancel();

    timing.stableAfter = 0ms;
    Reconnector stable([]() -> QCoro::Task<Outcome> { co_return Outcome::connected; }, timing);
    stable.start();
    stable.hurry();
    QTRY_VERIFY(!stable.active());
    stable.start();
    QCOMPARE(stable.attempt(), 1);
    stable.cancel();
}

// --- against the stand-ins ------------------------------------------------------------------------

void TestReconnect::dropReconnectsWithTheProxyExact()
{
    m_home->environment.timing.reconnect = quick(400ms);
    const auto state = connectedOverUsersProxy();
    QCOMPARE(state->core()->status(), CoreStatus::connected);
    const std::optional<int> first = recordedPort();
    QVERIFY(first);
    QCOMPARE(m_home->registryText(), oursAt(*first));

    drop();
    QVERIFY(QTest::qWaitFor([&] { return state->reconnector().waiting(); }, 10000));
    // Down: the user's own settings are back, nothing points at the dead port, and the status
    // says the tunnel is on its way back.
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
    QCOMPARE(recordedPort(), std::nullopt);
    QVERIFY(!QFile::exists(snapshotPath()));
    QCOMPARE(state->reconnectAttempt(), 1);
    QCOMPARE(state->shownStatus(), CoreStatus::connecting);
    QCOMPARE(state->property("status").toString(), QStringLiteral("connecting"));
    QCOMPARE(state->error(), std::nullopt);

    QVERIFY(QTest::qWaitFor(
        [&] { return state->core()->status() == CoreStatus::connected && !state->reconnector().active(); },
        15000));
    const std::optional<int> second = recordedPort();
    QVERIFY(second);
    QCOMPARE(m_home->registryText(), oursAt(*second));
    QCOMPARE(state->reconnectAttempt(), 0);

    // The user's Disconnect: their settings come back and nothing brings the tunnel back, not even
    // a network change afterwards.
    QCOMPARE(test_support::run(state->toggleConnect()), QString());
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
    emit events().networkChanged();
    emit events().resumed();
    QTest::qWait(600);
    QCOMPARE(state->core()->status(), CoreStatus::disconnected);
    QVERIFY(!state->reconnector().active());
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
    QCOMPARE(recordedPort(), std::nullopt);
}

void TestReconnect::networkChangeOrResumeRestarts_data()
{
    QTest::addColumn<bool>("resume");
    QTest::newRow("network back after a change") << false;
    QTest::newRow("resume from sleep") << true;
}

void TestReconnect::networkChangeOrResumeRestarts()
{
    QFETCH(bool, resume);
    m_home->environment.timing.reconnect = quick(400ms);
    const auto state = connectedOverUsersProxy();
    const std::optional<int> first = recordedPort();
    QVERIFY(first);

    if (resume)
        emit events().resumed();
    else
        emit events().networkChanged();
    QVERIFY(state->reconnector().active());
    QCOMPARE(state->shownStatus(), CoreStatus::connecting);
    QVERIFY(QTest::qWaitFor([&] { return state->core()->status() == CoreStatus::disconnected; }, 10000));
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));

    QVERIFY(QTest::qWaitFor(
        [&] { return state->core()->status() == CoreStatus::connected && !state->reconnector().active(); },
        15000));
    QCOMPARE(m_home->registryText(), oursAt(*recordedPort()));
    QCOMPARE(state->error(), std::nullopt);
    QCOMPARE(test_support::run(state->toggleConnect()), QString());
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
}

// Following the network costs a backend plugin per kind of network information (GIO on Linux): a
// run that never connects has no use for it.
void TestReconnect::networkIsWatchedOnceConnected()
{
    struct WatchCounter : SystemEvents
    {
        int watches = 0;
        void watchNetwork() override { ++watches; }
    };
    auto counter = std::make_shared<WatchCounter>();
    m_home->environment.events = counter;
    auto state = startLoggedIn(nextEmail());
    QCOMPARE(counter->watches, 0);
    m_home->setRegistry(usersOwnRegistry());
    state->setTun(false);
    QCOMPARE(test_support::run(state->toggleConnect()), QString());
    QCOMPARE(state->core()->status(), CoreStatus::connected);
    QCOMPARE(counter->watches, 1);
    QCOMPARE(test_support::run(state->toggleConnect()), QString());
}

void TestReconnect::givesUpAfterTenFailures()
{
    m_home->environment.timing.reconnect = quick(20ms);
    StartCounter counter;
    const auto state = connectedOverUsersProxy(&counter);
    QCOMPARE(counter.starts, 1);
    QSignalSpy gaveUp(&state->reconnector(), &Reconnector::gaveUp);
    QSignalSpy attention(state.get(), &AppState::attention);
    int highest = 0;
    QObject::connect(state.get(), &AppState::changed, state.get(),
                     [&] { highest = qMax(highest, state->reconnectAttempt()); });

    // From now on every engine ends as soon as it starts.
    qputenv("FAKE_ENGINE_EXIT_CODE", "1");
    drop();
    QVERIFY(gaveUp.wait(60000));
    QCOMPARE(counter.starts, 1 + 10);
    QCOMPARE(highest, 10);
    QVERIFY(!state->reconnector().active());
    QCOMPARE(state->error().value_or(QString()), QStringLiteral("reconnect_failed"));
    QCOMPARE(attention.size(), 1);
    QCOMPARE(attention.at(0).at(0).toString(), QStringLiteral("reconnect_failed"));
    QVERIFY(state->shownStatus() != CoreStatus::connecting);
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
    QCOMPARE(recordedPort(), std::nullopt);
    QTest::qWait(200);
    QCOMPARE(counter.starts, 11);
}

void TestReconnect::stopsAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Disconnect during the wait") << "disconnect";
    QTest::newRow("quit") << "quit";
    QTest::newRow("log out") << "logout";
    QTest::newRow("setting turned off") << "off";
}

void TestReconnect::stopsAtOnce()
{
    QFETCH(QString, how);
    m_home->environment.timing.reconnect = quick(30s);
    StartCounter counter;
    const auto state = connectedOverUsersProxy(&counter);
    drop();
    QVERIFY(QTest::qWaitFor([&] { return state->reconnector().waiting(); }, 10000));
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));

    if (how == u"disconnect") {
        QCOMPARE(test_support::run(state->toggleConnect()), QString());
        QCOMPARE(state->core()->status(), CoreStatus::disconnected);
    } else if (how == u"quit") {
        test_support::run(state->shutdown());
    } else if (how == u"logout") {
        QCOMPARE(test_support::run(state->logout()), QString());
        QVERIFY(!state->loggedIn());
    } else {
        state->setAutoReconnect(false);
        QVERIFY(!state->autoReconnect());
    }
    QVERIFY(!state->reconnector().active());
    QCOMPARE(state->reconnectAttempt(), 0);
    QVERIFY(state->shownStatus() != CoreStatus::connecting);
    // A network change afterwards brings nothing back either.
    emit events().networkChanged();
    QTest::qWait(300);
    QCOMPARE(counter.starts, 1);
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
}

void TestReconnect::expiredAccountStopsIt()
{
    StartCounter counter;
    const auto state = connectedOverUsersProxy(&counter);
    QSignalSpy gaveUp(&state->reconnector(), &Reconnector::gaveUp);
    dev(QStringLiteral("/_dev/users/expire"), Json{{"email", m_email.toStdString()}});
    drop();
    QVERIFY(QTest::qWaitFor([&] { return state->error().has_value(); }, 15000));
    QCOMPARE(*state->error(), QStringLiteral("subscription_expired"));
    QVERIFY(!state->reconnector().active());
    QCOMPARE(gaveUp.size(), 0);
    QCOMPARE(counter.starts, 1);
    QVERIFY(state->needsPayment());
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
}

void TestReconnect::offLeavesTheDropShown()
{
    m_home->prefs->setBoolean(Preferences::kAutoReconnect, false);
    const auto state = connectedOverUsersProxy();
    drop();
    QVERIFY(QTest::qWaitFor([&] { return state->core()->status() == CoreStatus::error; }, 10000));
    QVERIFY(!state->reconnector().active());
    QVERIFY(state->stoppedUnexpectedly());
    QCOMPARE(state->shownStatus(), CoreStatus::error);
    QCOMPARE(m_home->registryText(), text(usersOwnRegistry()));
}

void TestReconnect::startWithWindows()
{
    const QString runFile =
        QFileInfo(m_home->registryPath()).absolutePath() + QStringLiteral("/registry-run.json");
    const auto runKey = [&] {
        QFile file(runFile);
        if (!file.open(QIODevice::ReadOnly))
            return nlohmann::json::object();
        return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    };
    const auto state = m_home->start();
    QVERIFY(!state->startWithWindows());

    test_support::run(state->writeStartWithWindows(true));
    QVERIFY(state->startWithWindows());
    QCOMPARE(
        QString::fromStdString(runKey().dump()),
        QStringLiteral(R"({"TarnVPN":{"data":"\"/opt/Tarn VPN/tarn-vpn\" --autostart","type":"REG_SZ"}})"));
    // Read as Windows' own reg shows it; the Internet settings are not touched.
    const CommandResult listing = test_support::run(runSystemCommand(
        QStringLiteral("reg"), {QStringLiteral("query"),
                                QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run")}));
    QCOMPARE(listing.exitCode, 0);
    QCOMPARE(listing.standardOutput,
             QByteArray("\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
                        "    TarnVPN    REG_SZ    \"/opt/Tarn VPN/tarn-vpn\" --autostart\r\n\r\n"));
    QCOMPARE(m_home->registryText(), QStringLiteral("{}"));

    // Removed by another tool: the setting shows the truth once read again.
    QFile::remove(runFile);
    test_support::run(state->readStartWithWindows());
    QVERIFY(!state->startWithWindows());
    // Turning off what is already gone is no failure.
    test_support::run(state->writeStartWithWindows(false));
    QCOMPARE(state->error(), std::nullopt);

    test_support::run(state->writeStartWithWindows(true));
    test_support::run(state->writeStartWithWindows(false));
    QVERIFY(!state->startWithWindows());
    QCOMPARE(QString::fromStdString(runKey().dump()), QStringLiteral("{}"));

    // Refused: said, and the setting shows what is there.
    qputenv("TARN_FAKE_REG_DENY_ADD", "TarnVPN");
    test_support::run(state->writeStartWithWindows(true));
    QVERIFY(!state->startWithWindows());
    QCOMPARE(state->error().value_or(QString()), QStringLiteral("start_with_windows_failed"));
}

void TestReconnect::connectOnStart_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("engineThere");
    QTest::newRow("on") << true << true;
    QTest::newRow("off") << false << true;
    QTest::newRow("on, the engine missing") << true << false;
}

void TestReconnect::connectOnStart()
{
    QFETCH(bool, on);
    QFETCH(bool, engineThere);
    // A run that logged in and chose "Proxy only" ends; the next start connects by itself.
    startLoggedIn(nextEmail())->setTun(false);
    m_home->prefs->setBoolean(Preferences::kConnectOnStart, on);
    if (!engineThere)
        m_home->environment.core.coreExe = QStringLiteral("/nonexistent/sing-box");

    std::unique_ptr<QSignalSpy> attention;
    const auto state = m_home->start(
        [&](AppState &made) { attention = std::make_unique<QSignalSpy>(&made, &AppState::attention); });
    QVERIFY(state->loggedIn());
    QVERIFY(state->connectOnStart() == on);
    if (!on) {
        QTest::qWait(300);
        QCOMPARE(state->core()->status(), CoreStatus::disconnected);
        QCOMPARE(attention->size(), 0);
        return;
    }
    if (engineThere) {
        QVERIFY(QTest::qWaitFor([&] { return state->core()->status() == CoreStatus::connected; }, 15000));
        QVERIFY(recordedPort());
        QCOMPARE(attention->size(), 0);
        QCOMPARE(test_support::run(state->toggleConnect()), QString());
        return;
    }
    // A failure is the connect's own, shown once and in the tray.
    QVERIFY(QTest::qWaitFor([&] { return state->error().has_value() && !state->busy(); }, 15000));
    QCOMPARE(*state->error(), QStringLiteral("core_missing"));
    QCOMPARE(attention->size(), 1);
    QCOMPARE(attention->at(0).at(0).toString(), QStringLiteral("core_missing"));
    QVERIFY(!state->reconnector().active());
}

QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
