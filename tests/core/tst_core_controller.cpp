// The controller against the engine stand-in, started as a real process.
#include "common/proxy_tunnel.h"
#include "common/run_task.h"
#include "controller_fixture.h"
#include "fake_system.h"

#include "core/core_controller.h"
#include "core/core_exception.h"
#include "core/engine_paths.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using controller_fixture::engine;
using controller_fixture::fastTiming;
using controller_fixture::testProfile;

bool portOpen(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(1000);
}

} // namespace

class TestCoreController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    FakeSystem m_system;
    QList<QUrl> m_services;
    std::unique_ptr<CoreController> m_core;
    mutable QJsonObject m_lastConfig;
    QTimer m_configWatch; // looks at the configuration while it exists

    QString dataDir() const { return m_tmp->filePath(QStringLiteral("TarnVPN")); }

    // `realSystem` leaves the Windows services to the real ones (through the command stand-ins).
    CoreController &make(CoreController::Timing timing = fastTiming(), QString exe = engine(),
                         QString dir = {}, bool realSystem = false)
    {
        CoreController::Options options;
        options.coreExe = exe;
        options.timing = timing;
        if (!realSystem)
            options.system = m_system.integration();
        options.exitAddressServices = m_services;
        m_core = std::make_unique<CoreController>(
            [this](std::optional<int> port) -> QCoro::Task<void> {
                m_system.reportedPorts.append(port);
                co_return;
            },
            dir.isEmpty() ? dataDir() : dir, options);
        return *m_core;
    }

    // Runs connect to its end; the CoreException it raised, if any.
    std::optional<CoreException> connect(bool tun = false, const VpnProfile &profile = testProfile())
    {
        try {
            test_support::run(m_core->connect(profile, false, tun));
        } catch (const CoreException &e) {
            return e;
        }
        return std::nullopt;
    }

    // The value at a path of keys in the configuration the controller wrote.
    QJsonValue written(const QStringList &path) const
    {
        QJsonValue value = writtenConfig();
        for (const QString &key : path)
            value = value.isArray() ? value.toArray().at(key.toInt()) : value.toObject().value(key);
        return value;
    }

    // The configuration is removed once the engine stopped; what it said is kept from the last
    // look while it existed.
    QJsonObject writtenConfig() const
    {
        QFile file(engine_paths::configPath(dataDir()));
        if (file.open(QIODevice::ReadOnly))
            m_lastConfig = QJsonDocument::fromJson(file.readAll()).object();
        return m_lastConfig;
    }

    int apiPort() const
    {
        const QString controller = written({"experimental", "clash_api", "external_controller"}).toString();
        return controller.section(QLatin1Char(':'), 1).toInt();
    }

    int mixedPort() const { return written({"inbounds", "0", "listen_port"}).toInt(); }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_system = FakeSystem{};
        m_services.clear();
        m_lastConfig = {};
        if (!m_configWatch.isActive()) {
            m_configWatch.callOnTimeout(this, [this]() { writtenConfig(); });
            m_configWatch.start(2);
        }
    }

    void cleanup()
    {
        if (m_core) {
            m_system.failClear = false;
            test_support::run(m_core->disconnect());
            m_core.reset();
        }
        for (const char *name : controller_fixture::kEngineSwitches)
            qunsetenv(name);
    }

    void proxyOnlyConnectAndDisconnect()
    {
        qputenv("FAKE_ENGINE_TRAFFIC_MS", "20");
        qputenv("FAKE_ENGINE_TRAFFIC_LINES", R"({"up":3,"down":4})");
        CoreController &core = make();
        QSignalSpy changed(&core, &CoreController::changed);
        QSignalSpy samples(&core, &CoreController::trafficChanged);

        QVERIFY(!connect());
        QCOMPARE(core.status(), CoreStatus::connected);
        QVERIFY(core.startedAt());
        const QString secret = written({"experimental", "clash_api", "secret"}).toString();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(secret).hasMatch());
        const int port = mixedPort();
        QVERIFY(port > 0 && port != apiPort());
        QCOMPARE(m_system.setPorts, QList<int>{port});
        QCOMPARE(m_system.reportedPorts, QList<std::optional<int>>{port});
        // A crash while the proxy is being set must still be repaired at the next start.
        QCOMPARE(m_system.reportedBeforeSet, QList<std::optional<int>>{port});
        QTRY_COMPARE(core.up(), qint64(3));
        QCOMPARE(core.down(), qint64(4));
        QCOMPARE(core.log(), QStringList()); // at "warn" a clean start says nothing
        QCOMPARE(changed.count(), 2);        // connecting, connected
        QVERIFY(samples.count() >= 1);

        // The configuration holds the user's secrets: only its owner may read it or its folder.
        const QString config = engine_paths::configPath(dataDir());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(config) & others, QFile::Permissions());
        QCOMPARE(QFile::permissions(dataDir()) & others, QFile::Permissions());

        const int api = apiPort();
        test_support::run(core.disconnect());
        QVERIFY(!QFile::exists(config)); // gone with the engine
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QCOMPARE(m_system.clearPorts, QList<int>{port});
        QCOMPARE(m_system.reportedPorts, (QList<std::optional<int>>{port, std::nullopt}));
        QVERIFY(!core.startedAt());
        QCOMPARE(core.up(), qint64(0));
        QCOMPARE(core.down(), qint64(0));
        QCOMPARE(core.upTotal(), qint64(3));
        QCOMPARE(core.downTotal(), qint64(4));
        QVERIFY(!portOpen(api));
        QVERIFY(!test_support::run(core.connections()));

        // Every connect draws a new secret.
        QVERIFY(!connect());
        QVERIFY(written({"experimental", "clash_api", "secret"}).toString() != secret);
    }

    void connectWhileBusyChangesNothing()
    {
        qputenv("FAKE_ENGINE_API", "300");
        CoreController &core = make();
        auto first = core.connect(testProfile(), false, false);
        QCOMPARE(core.status(), CoreStatus::connecting);
        QVERIFY(!connect());
        QCOMPARE(core.status(), CoreStatus::connecting);
        test_support::run(std::move(first));
        QCOMPARE(core.status(), CoreStatus::connected);

        QSignalSpy changed(&core, &CoreController::changed);
        const QStringList log = core.log();
        QVERIFY(!connect());
        QCOMPARE(core.status(), CoreStatus::connected);
        QCOMPARE(core.log(), log);
        QCOMPARE(m_system.setPorts.size(), 1);
        QCOMPARE(changed.count(), 0);
    }

    void missingEngine_data()
    {
        QTest::addColumn<bool>("fromError");
        QTest::newRow("disconnected") << false;
        QTest::newRow("error") << true;
    }
    void missingEngine()
    {
        QFETCH(bool, fromError);
        const QString copy = m_tmp->filePath(engine_paths::engineFileName());
        QVERIFY(QFile::copy(engine(), copy));
        CoreController &core = make(fastTiming(), copy);
        if (fromError) {
            qputenv("FAKE_ENGINE_LINES", "");
            qputenv("FAKE_ENGINE_EXIT_CODE", "2");
            QVERIFY(!connect());
            QCOMPARE(core.status(), CoreStatus::error);
        }
        QVERIFY(QFile::remove(copy));
        const auto lastError = core.lastError();

        const auto failure = connect();
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("core_missing"));
        QCOMPARE(failure->detail(), QDir::toNativeSeparators(copy));
        QCOMPARE(core.status(), fromError ? CoreStatus::error : CoreStatus::disconnected);
        QCOMPARE(core.lastError(), lastError);
        QVERIFY(!QFile::exists(engine_paths::configPath(dataDir())));
    }

    void wholePcNeedsAdmin()
    {
        CoreController &core = make();
        QSignalSpy changed(&core, &CoreController::changed);
        const auto failure = connect(true);
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("needs_admin"));
        QVERIFY(!failure->detail());
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QDir(dataDir()).exists());

        // With the rights the engine runs its TUN inbound and the system proxy is left alone.
        m_system.elevated = true;
        QVERIFY(!connect(true));
        QCOMPARE(core.status(), CoreStatus::connected);
        QCOMPARE(written({"inbounds", "0", "type"}).toString(), QStringLiteral("tun"));
        test_support::run(core.disconnect());
        QVERIFY(m_system.setPorts.isEmpty());
        QVERIFY(m_system.clearPorts.isEmpty());
        QVERIFY(m_system.reportedPorts.isEmpty());
    }

    void engineExitsDuringStart_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("three lines") << 3 << 1;
        QTest::newRow("empty log") << 0 << 3;
        QTest::newRow("201 lines") << 201 << 0;
    }
    void engineExitsDuringStart()
    {
        QFETCH(int, lineCount);
        QFETCH(int, exitCode);
        QStringList lines;
        for (int i = 1; i <= lineCount; ++i)
            lines.append(QStringLiteral("engine line %1").arg(i));
        qputenv("FAKE_ENGINE_LINES", lines.join(QLatin1Char('\n')).toUtf8());
        qputenv("FAKE_ENGINE_EXIT_CODE", QByteArray::number(exitCode));
        qputenv("FAKE_ENGINE_API", "never");
        CoreController &core = make();

        QVERIFY(!connect());
        QCOMPARE(core.status(), CoreStatus::error);
        QCOMPARE(core.log(), lines.mid(qMax(0, lineCount - 200)));
        QCOMPARE(*core.lastError(), QStringLiteral("sing-box exited (%1)\n").arg(exitCode) +
                                        lines.mid(qMax(0, lineCount - 8)).join(QLatin1Char('\n')));
        QVERIFY(!core.startedAt());
        QVERIFY(!core.stoppedUnexpectedly()); // a failed start, not a lost connection
        QVERIFY(m_system.clearPorts.isEmpty());
    }

    // A run killed while connected leaves the engine's configuration with its secrets behind; the
    // next controller (no engine of its own runs yet) removes it and keeps the engine's cache.
    void configOfAKilledRunIsRemoved()
    {
        QVERIFY(QDir().mkpath(dataDir()));
        const QString cache = QDir(dataDir()).filePath(QStringLiteral("cache.db"));
        for (const QString &path : {engine_paths::configPath(dataDir()), cache}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"experimental":{"clash_api":{"secret":"0123"}}})");
        }
        make();
        QVERIFY(!QFile::exists(engine_paths::configPath(dataDir())));
        QVERIFY(QFile::exists(cache));
    }

    void engineExitsWhileConnected()
    {
        qputenv("FAKE_ENGINE_TRAFFIC_MS", "10");
        qputenv("FAKE_ENGINE_TRAFFIC_LINES", R"({"up":5,"down":6})");
        qputenv("FAKE_ENGINE_EXIT_CODE", "7");
        qputenv("FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS", "300");
        CoreController &core = make();
        QVERIFY(!connect());
        QCOMPARE(core.status(), CoreStatus::connected);
        const int port = mixedPort();
        QTRY_COMPARE(core.up(), qint64(5));
        QTRY_COMPARE_WITH_TIMEOUT(core.status(), CoreStatus::error, 10000);
        QVERIFY(!QFile::exists(engine_paths::configPath(dataDir())));

        QVERIFY(core.lastError()->startsWith(QStringLiteral("sing-box exited (7)\n")));
        QVERIFY(core.stoppedUnexpectedly());
        // The speeds drop to zero and the chart ends with that drop; the totals stay.
        QCOMPARE(core.up(), qint64(0));
        QCOMPARE(core.down(), qint64(0));
        QCOMPARE(core.downHistory().last(), qint64(0));
        QCOMPARE(core.upHistory().last(), qint64(0));
        QCOMPARE(core.downHistory().size(), core.upHistory().size());
        QVERIFY(core.downTotal() > 0);
        QVERIFY(!core.startedAt());
        QCOMPARE(m_system.clearPorts, QList<int>{port});
        QCOMPARE(m_system.reportedPorts.last(), std::nullopt);
        QVERIFY(!test_support::run(core.connections()));

        // The next connect is a new start: nothing of the lost connection is left in its state.
        qunsetenv("FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS");
        QVERIFY(!connect());
        QVERIFY(!core.stoppedUnexpectedly());
        test_support::run(core.disconnect());
    }

    void apiNeverAnswers()
    {
        qputenv("FAKE_ENGINE_LINES", "first\nsecond");
        qputenv("FAKE_ENGINE_API", "never");
        CoreController::Timing timing = fastTiming();
        timing.apiTryLimit = std::chrono::milliseconds(100);
        timing.apiStartLimit = std::chrono::milliseconds(2000);
        CoreController &core = make(timing);

        const auto failure = connect();
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("core_failed"));
        QCOMPARE(failure->detail(), QStringLiteral("timed out starting\nfirst\nsecond"));
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QVERIFY(!portOpen(apiPort()));
    }

    // With Smart routing and no cache yet the engine fetches both rule sets before its control
    // API opens; a fetch that fails ends it, and the connect fails with its own error.
    void firstSmartConnect_data()
    {
        QTest::addColumn<QByteArray>("delayMs");
        QTest::addColumn<bool>("fails");
        QTest::newRow("slow download") << QByteArray("1500") << false;
        QTest::newRow("failed download") << QByteArray("200") << true;
    }
    void firstSmartConnect()
    {
        QFETCH(QByteArray, delayMs);
        QFETCH(bool, fails);
        qputenv("FAKE_ENGINE_RULESET_DELAY_MS", delayMs);
        if (fails)
            qputenv("FAKE_ENGINE_RULESET_FAIL", "1");
        CoreController &core = make();
        const auto failure = connect();
        const QString cache = QDir(dataDir()).filePath(QStringLiteral("cache.db"));
        if (!fails) {
            QVERIFY(!failure);
            QCOMPARE(core.status(), CoreStatus::connected);
            QVERIFY(QFile::exists(cache));
            return;
        }
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("rule_sets_failed"));
        QVERIFY(!failure->detail());
        QTRY_COMPARE(core.status(), CoreStatus::error);
        // The engine's lines stay for the log screen; the system proxy was never touched.
        // Both sets fail together, in the engine's joined form.
        QVERIFY(core.lastError()->contains(QStringLiteral(
            "FATAL[0000] start service: (initialize rule-set[0]: initial rule-set: geosite-cn: ")));
        QVERIFY(m_system.events.isEmpty());
        QVERIFY(m_system.reportedPorts.isEmpty());
        QVERIFY(!QFile::exists(cache));
    }

    // Where UDP is blocked the Hysteria2 server cannot be reached: Smart still connects, the rule
    // sets arriving over VLESS while the group has chosen nothing yet.
    void smartConnectsWithUdpBlocked()
    {
        qputenv("FAKE_ENGINE_UDP_BLOCKED", "1");
        qputenv("FAKE_ENGINE_RULESET_DELAY_MS", "100");
        VpnProfile profile = testProfile();
        profile.hysteria2 = Hysteria2{8443, QStringLiteral("obfs"),
                                      QStringLiteral("n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=")};
        CoreController &core = make();
        const auto failure = connect(false, profile);
        QVERIFY2(!failure, failure ? qPrintable(failure->toString()) : "");
        QCOMPARE(core.status(), CoreStatus::connected);
        QVERIFY(QFile::exists(QDir(dataDir()).filePath(QStringLiteral("cache.db"))));
    }

    // A server the engine would refuse is left out with a line in the log naming it; with no
    // server left the connect fails before the engine starts.
    void refusedServerIsLeftOut()
    {
        VpnProfile profile = testProfile();
        profile.publicKey = QStringLiteral("not-a-reality-key");
        profile.hysteria2 =
            Hysteria2{8443, QString(), QStringLiteral("n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=")};
        CoreController &core = make();
        QVERIFY(!connect(false, profile));
        QCOMPARE(core.status(), CoreStatus::connected);
        QVERIFY(core.log().contains(QStringLiteral(
            "profile \"Test\": VLESS server left out: public_key is not URL-safe base64 of 32 bytes")));
        const QJsonArray outbounds = written({QStringLiteral("outbounds")}).toArray();
        QCOMPARE(outbounds.size(), 2);
        QCOMPARE(outbounds.at(0)[QStringLiteral("type")].toString(), QStringLiteral("hysteria2"));
        QVERIFY(!outbounds.at(0).toObject().contains(QStringLiteral("obfs")));
        test_support::run(core.disconnect());

        profile.hysteria2.reset();
        const auto failure = connect(false, profile);
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("core_failed"));
        QVERIFY(failure->detail()->contains(QStringLiteral("VLESS server left out: public_key")));
        QCOMPARE(core.status(), CoreStatus::disconnected);
    }

    void olderEngineIsRefused_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("code");
        QTest::newRow("1.12.0") << QByteArray("1.12.0") << "core_outdated:1.12.0";
        QTest::newRow("pre-release of 1.13.0")
            << QByteArray("1.13.0-beta.3") << "core_outdated:1.13.0-beta.3";
        QTest::newRow("unreadable") << QByteArray("banana") << "core_unrecognised";
    }
    void olderEngineIsRefused()
    {
        QFETCH(QByteArray, version);
        QFETCH(QString, code);
        qputenv("FAKE_ENGINE_VERSION", version);
        CoreController &core = make();
        const auto failure = connect();
        QVERIFY(failure);
        QCOMPARE(failure->code(), code);
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QVERIFY(!portOpen(apiPort()));
        QVERIFY(m_system.events.isEmpty());
        QVERIFY(m_system.reportedPorts.isEmpty());
        QVERIFY(
            core.log().join(QLatin1Char('\n')).contains(QStringLiteral("needs sing-box 1.13.0 or newer")));
    }

    // An engine that colours its lines anyway: the log holds the text alone.
    void escapeCodesLeaveTheLog()
    {
        qputenv("FAKE_ENGINE_LINES", "\x1b[31mERROR\x1b[0m[0000] \x1b[38;5;201mboom\x1b[0m\nplain");
        qputenv("FAKE_ENGINE_EXIT_CODE", "1");
        qputenv("FAKE_ENGINE_API", "never");
        CoreController &core = make();
        QVERIFY(!connect());
        QCOMPARE(core.log(), QStringList({"ERROR[0000] boom", "plain"}));
    }

    void disconnectWhileConnecting()
    {
        qputenv("FAKE_ENGINE_API", "never");
        CoreController &core = make();
        auto attempt = core.connect(testProfile(), false, false);
        QTest::qWait(100);
        test_support::run(core.disconnect());
        test_support::run(std::move(attempt)); // returns quietly
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QVERIFY(!portOpen(apiPort()));
        QVERIFY(m_system.setPorts.isEmpty());
    }

    // The engine's first "ready" answer arrives only after the connection was stopped: nothing
    // may go on as if the engine were up.
    void readyAnswerAfterStopIsIgnored_data()
    {
        QTest::addColumn<bool>("tun");
        QTest::newRow("proxy only") << false;
        QTest::newRow("whole pc") << true;
    }
    void readyAnswerAfterStopIsIgnored()
    {
        QFETCH(bool, tun);
        // An engine that only runs; its control API is served from here instead.
        const QString exe = m_tmp->filePath(QStringLiteral("engine.sh"));
        QFile script(exe);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 30\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        m_system.elevated = true;
        CoreController &core = make(fastTiming(), exe);
        QList<CoreStatus> seen;
        const auto watching =
            QObject::connect(&core, &CoreController::changed, &core, [&]() { seen.append(core.status()); });
        const auto unwatch = qScopeGuard([&]() { QObject::disconnect(watching); });

        auto attempt = core.connect(testProfile(), false, tun);
        std::optional<QCoro::Task<void>> stopping;
        QHttpServer api;
        api.route(QStringLiteral("/version"), [&]() -> QHttpServerResponse {
            if (!stopping)
                stopping.emplace(core.disconnect());
            return QHttpServerResponse(QHttpServerResponder::StatusCode::Ok);
        });
        QCOMPARE(int(api.listen(QHostAddress::LocalHost, quint16(apiPort()))), apiPort());

        test_support::run(std::move(attempt)); // returns quietly
        QVERIFY(stopping);
        test_support::run(std::move(*stopping));
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QVERIFY(!seen.contains(CoreStatus::connected));
        QVERIFY(!core.startedAt());
        QVERIFY(m_system.reportedPorts.isEmpty());
        QVERIFY(m_system.setPorts.isEmpty());
        QVERIFY(!test_support::run(core.connections()));
    }

    void disconnectWhenDisconnectedNotifies()
    {
        CoreController &core = make();
        QSignalSpy changed(&core, &CoreController::changed);
        test_support::run(core.disconnect());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QVERIFY(m_system.clearPorts.isEmpty());
    }

    void trafficSamples()
    {
        QStringList samples{QStringLiteral(R"({"up":1.9,"down":0})")};
        for (int i = 2; i <= 41; ++i)
            samples.append(QStringLiteral(R"({"up":%1,"down":%2})").arg(i).arg(2 * i));
        qputenv("FAKE_ENGINE_TRAFFIC", "garbage");
        qputenv("FAKE_ENGINE_TRAFFIC_MS", "5");
        qputenv("FAKE_ENGINE_TRAFFIC_LINES", samples.join(QLatin1Char('\n')).toUtf8());
        CoreController &core = make();
        QSignalSpy changed(&core, &CoreController::changed);
        QSignalSpy traffic(&core, &CoreController::trafficChanged);
        QVERIFY(!connect());

        QTRY_COMPARE(core.upHistory().size() == 40 ? core.upHistory().last() : 0, qint64(41));
        QList<qint64> up, down;
        for (int i = 2; i <= 41; ++i) {
            up.append(i);
            down.append(2 * i);
        }
        QCOMPARE(core.upHistory(), up);
        QCOMPARE(core.downHistory(), down);
        QCOMPARE(core.upTotal(), qint64(1 + 860)); // the first sample counted as 1
        QCOMPARE(core.downTotal(), qint64(1720));
        QCOMPARE(changed.count(), 2);  // connecting, connected
        QCOMPARE(traffic.count(), 41); // the lines that are not JSON notify nobody

        test_support::run(core.disconnect());
        QCOMPARE(core.up(), qint64(0));
        QCOMPARE(core.upTotal(), qint64(861));
        QCOMPARE(core.upHistory(), up);
    }

    // Totals hold at the largest value; a line with a negative value counts as a bad line.
    void totalsNeverOverflow()
    {
        qputenv("FAKE_ENGINE_TRAFFIC_MS", "5");
        qputenv("FAKE_ENGINE_TRAFFIC_LINES", R"({"up":9223372036854775807,"down":1}
{"up":-5,"down":1}
{"up":1,"down":-0.5e1}
{"up":1,"down":1})");
        CoreController &core = make();
        QSignalSpy traffic(&core, &CoreController::trafficChanged);
        QVERIFY(!connect());
        QTRY_VERIFY(core.upHistory().size() >= 2);
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        QCOMPARE(core.upHistory().mid(0, 2), (QList<qint64>{kMax, 1}));
        QCOMPARE(core.downHistory().mid(0, 2), (QList<qint64>{1, 1}));
        QCOMPARE(core.upTotal(), kMax);
        QVERIFY(core.downTotal() > 0);
        QVERIFY(traffic.count() >= 2);
    }

    void proxyFailsPartWay()
    {
        m_system.failSet = true;
        CoreController &core = make();
        const auto failure = connect();
        QVERIFY(failure);
        const int port = mixedPort();
        QCOMPARE(failure->code(), QStringLiteral("needs_admin"));
        QCOMPARE(failure->detail(), QStringLiteral("127.0.0.1:%1").arg(port));
        QCOMPARE(m_system.clearPorts, QList<int>{port}); // what was written is put back
        QVERIFY(core.log().last().endsWith(QStringLiteral("reg add failed: access denied")));
        // Recorded before the first write, forgotten once what was written is put back.
        QCOMPARE(m_system.reportedPorts, (QList<std::optional<int>>{port, std::nullopt}));
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QVERIFY(!portOpen(apiPort()));
    }

    void proxyRestoreFailsOnDisconnect()
    {
        CoreController &core = make();
        QVERIFY(!connect());
        const int api = apiPort();
        m_system.failClear = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test_support::run(core.disconnect()));
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QVERIFY(!portOpen(api)); // the engine is stopped all the same
        // The port stays recorded, so the next start repairs the proxy.
        QCOMPARE(m_system.reportedPorts, QList<std::optional<int>>{mixedPort()});
    }

    void startFails_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("detailPart");
        QTest::newRow("data folder") << "folder"
                                     << "TarnVPN";
        QTest::newRow("engine not executable") << "engine"
                                               << "cannot start";
    }
    void startFails()
    {
        QFETCH(QString, what);
        QFETCH(QString, detailPart);
        QString exe = engine();
        QString dir;
        if (what == QLatin1String("folder")) {
            QFile blocker(m_tmp->filePath(QStringLiteral("file")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            dir = m_tmp->filePath(QStringLiteral("file/TarnVPN"));
        } else {
            exe = m_tmp->filePath(QStringLiteral("sing-box"));
            QFile plain(exe);
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write("not a program");
        }
        CoreController &core = make(fastTiming(), exe, dir);
        QSignalSpy changed(&core, &CoreController::changed);
        const auto failure = connect();
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("core_failed"));
        QVERIFY2(failure->detail()->contains(detailPart), qPrintable(*failure->detail()));
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QCOMPARE(changed.count(), 2);
    }

    void liveConnectionsAndClosing()
    {
        CoreController &core = make();
        QVERIFY(!test_support::run(core.connections())); // no watch, no request
        test_support::run(core.closeConnections());

        QVERIFY(!connect());
        QTcpServer target;
        QVERIFY(target.listen(QHostAddress::LocalHost));
        auto older = test_support::tunnel(mixedPort(), target.serverPort());
        QVERIFY(older);
        older->write("hello");
        QTest::qWait(20); // distinct start times
        auto newer = test_support::tunnel(mixedPort(), target.serverPort());
        QVERIFY(newer);
        newer->write("hi");
        QVERIFY(older->waitForBytesWritten(1000) || older->bytesToWrite() == 0);

        std::optional<QList<LiveConnection>> list;
        QTRY_VERIFY((list = test_support::run(core.connections())) && list->size() == 2 &&
                    list->at(1).upload == 5);
        QCOMPARE(list->at(0).upload, qint64(2)); // newest first
        for (const LiveConnection &c : *list) {
            QCOMPARE(c.host, QStringLiteral("127.0.0.1"));
            QCOMPARE(c.port, QString::number(target.serverPort()));
            QCOMPARE(c.network, QStringLiteral("tcp"));
            QVERIFY(!c.proxied);
        }

        test_support::run(core.closeConnections(list->at(1).id));
        QTRY_COMPARE(older->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(newer->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(test_support::run(core.connections())->size(), 1);

        test_support::run(core.closeConnections());
        QTRY_COMPARE(newer->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(test_support::run(core.connections())->size(), 0);
    }

    void proxyOnlyThroughWindowsCommands()
    {
        const QByteArray path = qgetenv("PATH");
        const QByteArray appData = qgetenv("APPDATA");
        const auto restore = qScopeGuard([&]() {
            qputenv("PATH", path);
            appData.isNull() ? qunsetenv("APPDATA") : qputenv("APPDATA", appData);
            qunsetenv("TARN_FAKE_REGISTRY");
            engine_paths::useDataDirectory({});
        });
        const QString fakes =
            QDir(qEnvironmentVariable("TARN_BIN_DIR")).filePath(QStringLiteral("fake-windows"));
        qputenv("PATH", (fakes + QLatin1Char(':')).toLocal8Bit() + path);
        qputenv("APPDATA", m_tmp->filePath(QStringLiteral("AppData")).toLocal8Bit());
        engine_paths::useDataDirectory({});
        const QString registryFile = m_tmp->filePath(QStringLiteral("registry.json"));
        qputenv("TARN_FAKE_REGISTRY", registryFile.toLocal8Bit());
        const QByteArray before =
            R"({"ProxyServer":{"type":"REG_SZ","data":"10.0.0.9:3128"},"ProxyEnable":{"type":"REG_DWORD","data":0}})";
        QFile file(registryFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        const auto registry = [&]() {
            QFile f(registryFile);
            return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                               : QJsonObject();
        };

        CoreController &core = make(fastTiming(), engine(), QString(), true);
        const auto failure = connect();
        QVERIFY2(!failure, qPrintable(core.log().join(QLatin1Char('\n'))));
        QCOMPARE(core.status(), CoreStatus::connected);
        const int port = mixedPort();
        QCOMPARE(registry()["ProxyServer"].toObject()["data"].toString(),
                 QStringLiteral("127.0.0.1:%1").arg(port));
        QCOMPARE(registry()["ProxyEnable"].toObject()["data"].toInt(), 1);
        QCOMPARE(m_system.reportedPorts, QList<std::optional<int>>{port});

        test_support::run(core.disconnect());
        QCOMPARE(registry(), QJsonDocument::fromJson(before).object());
        QCOMPARE(m_system.reportedPorts, (QList<std::optional<int>>{port, std::nullopt}));
    }

    // However the client ends, its engine ends with it.
    void engineEndsWithClient()
    {
#ifndef Q_OS_LINUX
        QSKIP("the parent-death signal is Linux's; Windows uses a job object");
#endif
        const auto alive = [](qint64 pid) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const qsizetype state = line.lastIndexOf(')') + 2; // a zombie has ended already
            return state < line.size() && line.at(state) != 'Z';
        };
        QProcess host;
        host.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("engine_host")),
                   {engine(), dataDir()});
        QVERIFY(host.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(host.canReadLine() || host.state() == QProcess::NotRunning, 10000);
        const qint64 pid = host.readLine().trimmed().toLongLong();
        QVERIFY2(pid > 0, host.readAllStandardError().constData());
        QVERIFY(alive(pid));

        host.kill();
        QVERIFY(host.waitForFinished());
        QTRY_VERIFY(!alive(pid));
    }

    void exitAddress_data()
    {
        QTest::addColumn<bool>("throughEngine");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("requests");
        QTest::newRow("first fails") << true << "fail"
                                     << "203.0.113.7"
                                     << "203.0.113.7" << 2;
        QTest::newRow("first without text ip") << true << "number"
                                               << "203.0.113.7"
                                               << "203.0.113.7" << 2;
        QTest::newRow("first answers") << true << "198.51.100.1"
                                       << "203.0.113.7"
                                       << "198.51.100.1" << 1;
        QTest::newRow("first answers too much") << true << "huge"
                                                << "203.0.113.7"
                                                << "203.0.113.7" << 2;
        QTest::newRow("both fail") << true << "fail"
                                   << "fail"
                                   << "" << 2;
        QTest::newRow("direct without local proxy") << false << "198.51.100.1"
                                                    << "fail"
                                                    << "198.51.100.1" << 1;
    }
    void exitAddress()
    {
        QFETCH(bool, throughEngine);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, address);
        QFETCH(int, requests);

        int asked = 0;
        QStringList queries;
        auto answer = [&](const QString &what, const QHttpServerRequest &request) -> QHttpServerResponse {
            ++asked;
            queries.append(request.url().query());
            if (what == QLatin1String("fail"))
                return QHttpServerResponse(QHttpServerResponder::StatusCode::InternalServerError);
            if (what == QLatin1String("number"))
                return QHttpServerResponse(QJsonObject{{QStringLiteral("ip"), 5}});
            if (what == QLatin1String("huge")) // a valid answer, but far more than one address needs
                return QHttpServerResponse(QJsonObject{{QStringLiteral("ip"), QStringLiteral("198.51.100.1")},
                                                       {QStringLiteral("pad"), QString(1 << 20, u'x')}});
            return QHttpServerResponse(QJsonObject{{QStringLiteral("ip"), what}});
        };
        QHttpServer services;
        services.route(QStringLiteral("/first"),
                       [&](const QHttpServerRequest &r) { return answer(first, r); });
        services.route(QStringLiteral("/json"),
                       [&](const QHttpServerRequest &r) { return answer(second, r); });
        const quint16 port = services.listen(QHostAddress::LocalHost);
        QVERIFY(port);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        m_services = {QUrl(base + QStringLiteral("/first?format=json")),
                      QUrl(base + QStringLiteral("/json"))};

        qputenv("FAKE_ENGINE_TRAFFIC_MS", "20");
        CoreController &core = make();
        if (throughEngine) {
            QVERIFY(!connect());
            // The engine counts traffic from the moment its stream opens: wait for the first
            // sample so the check's bytes fall inside it.
            QTRY_VERIFY(!core.upHistory().isEmpty());
        }
        const std::optional<QString> got = test_support::run(core.exitAddress());
        QCOMPARE(got.value_or(QString()), address);
        QCOMPARE(asked, requests);
        QCOMPARE(queries.first(), QStringLiteral("format=json"));

        // At "warn" the engine logs no connections; what its proxy carried shows in its traffic.
        if (throughEngine)
            QTRY_VERIFY(core.upTotal() > 0);
        else
            QCOMPARE(core.upTotal(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestCoreController)
#include "tst_core_controller.moc"
