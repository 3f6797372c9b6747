// Who owns the system proxy: the start-up repair, a proxy left unrestored, overlapping stops and
// connects, and a stop during the record write. Windows is a fake here; the same cases against
// the real command stand-ins are in tst_proxy_faults.
#include "common/run_task.h"
#include "controller_fixture.h"
#include "fake_system.h"

#include "core/core_controller.h"
#include "core/core_exception.h"

#include <QCoro/QCoroTimer>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using controller_fixture::engine;
using controller_fixture::fastTiming;
using controller_fixture::testProfile;
using test_support::run;
using test_support::start;
using Ports = QList<std::optional<int>>;

class TestProxyOwnership : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    FakeSystem m_system;
    std::optional<int> m_record; // what the preferences hold
    bool m_holdRecord = false;
    bool m_failRecord = false;
    std::unique_ptr<CoreController> m_core;

    CoreController::ProxyPortCallback record()
    {
        return [this](std::optional<int> port) -> QCoro::Task<void> {
            m_system.reportedPorts.append(port);
            while (m_holdRecord)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            if (m_failRecord)
                throw std::runtime_error("preferences cannot be written");
            m_record = port;
        };
    }

    CoreController &make(std::optional<int> unrestored = std::nullopt)
    {
        CoreController::Options options;
        options.coreExe = engine();
        options.timing = fastTiming();
        options.system = m_system.integration();
        options.unrestoredProxyPort = unrestored;
        m_core =
            std::make_unique<CoreController>(record(), m_tmp->filePath(QStringLiteral("TarnVPN")), options);
        return *m_core;
    }

    std::optional<CoreException> connect(bool tun = false)
    {
        try {
            run(m_core->connect(testProfile(), false, tun));
        } catch (const CoreException &e) {
            return e;
        }
        return std::nullopt;
    }

    // The local proxy port of the last connect.
    int proxyPort() const { return m_system.setPorts.isEmpty() ? 0 : m_system.setPorts.last(); }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_system = FakeSystem{};
        m_system.elevated = true;
        m_record.reset();
        m_holdRecord = m_failRecord = false;
    }

    void cleanup()
    {
        if (m_core) {
            m_system = FakeSystem{};
            m_holdRecord = m_failRecord = false;
            try {
                run(m_core->disconnect());
            } catch (...) {
            }
            m_core.reset();
        }
    }

    void repairAtStart_data()
    {
        QTest::addColumn<std::optional<int>>("recorded");
        QTest::addColumn<bool>("failClear");
        QTest::addColumn<bool>("failRecord");
        QTest::addColumn<std::optional<int>>("left");
        QTest::addColumn<Ports>("told");

        QTest::newRow("nothing recorded")
            << std::optional<int>() << false << false << std::optional<int>() << Ports{};
        QTest::newRow("restored, record dropped")
            << std::optional<int>(4242) << false << false << std::optional<int>() << Ports{std::nullopt};
        QTest::newRow("restore fails, record kept")
            << std::optional<int>(4242) << true << false << std::optional<int>(4242) << Ports{};
        // The proxy is back; a record left behind only makes the next start find it no longer ours.
        QTest::newRow("record cannot be dropped")
            << std::optional<int>(4242) << false << true << std::optional<int>() << Ports{std::nullopt};
    }
    void repairAtStart()
    {
        QFETCH(std::optional<int>, recorded);
        QFETCH(bool, failClear);
        QFETCH(bool, failRecord);
        QFETCH(std::optional<int>, left);
        QFETCH(Ports, told);

        m_system.failClear = failClear;
        m_failRecord = failRecord;
        m_record = recorded;
        const std::optional<int> got =
            run(CoreController::repairSystemProxy(recorded, record(), m_system.integration()));
        QCOMPARE(got, left);
        QCOMPARE(m_system.clearPorts, recorded ? QList<int>{*recorded} : QList<int>{});
        QCOMPARE(m_system.reportedPorts, told);
        QCOMPARE(m_record, failClear || failRecord ? recorded : std::nullopt);
    }

    // A proxy that could not be restored is restored before the next connect does anything; while
    // it cannot be, that connect fails without starting the engine or touching the registry.
    void leftoverRestoredFirst_data()
    {
        QTest::addColumn<bool>("tun");
        QTest::newRow("proxy only") << false;
        QTest::newRow("whole pc") << true;
    }
    void leftoverRestoredFirst()
    {
        QFETCH(bool, tun);
        m_record = 4242;
        m_system.failClear = true;
        CoreController &core = make(4242);
        QCOMPARE(core.unrestoredProxyPort(), std::optional<int>(4242));
        QSignalSpy changed(&core, &CoreController::changed);

        const auto failure = connect(tun);
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("needs_admin"));
        QCOMPARE(failure->detail(), QStringLiteral("127.0.0.1:4242"));
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_system.events, QStringList{"clear 4242"});
        QVERIFY(!core.findChild<QProcess *>());
        QCOMPARE(m_record, std::optional<int>(4242));
        QCOMPARE(core.unrestoredProxyPort(), std::optional<int>(4242));

        m_system.failClear = false;
        QVERIFY(!connect(tun));
        QCOMPARE(core.status(), CoreStatus::connected);
        QCOMPARE(core.unrestoredProxyPort(), std::nullopt);
        if (tun) {
            QCOMPARE(m_system.events, (QStringList{"clear 4242", "clear 4242"}));
            QCOMPARE(m_system.reportedPorts, Ports{std::nullopt});
        } else {
            QCOMPARE(m_system.events,
                     (QStringList{"clear 4242", "clear 4242", QStringLiteral("set %1").arg(proxyPort())}));
            QCOMPARE(m_system.reportedPorts, (Ports{std::nullopt, proxyPort()}));
        }
    }

    // Setting fails and so does putting back what was written: the record keeps the port, and no
    // later connect sets a new proxy over it until it is restored.
    void unrestoredAfterFailedSet()
    {
        m_system.failSet = true;
        m_system.failClear = true;
        CoreController &core = make();
        auto failure = connect();
        QVERIFY(failure);
        const int first = proxyPort();
        QCOMPARE(failure->detail(), QStringLiteral("127.0.0.1:%1").arg(first));
        QCOMPARE(m_record, std::optional<int>(first));
        QCOMPARE(core.unrestoredProxyPort(), std::optional<int>(first));

        m_system.failSet = false;
        failure = connect();
        QVERIFY(failure);
        QCOMPARE(failure->detail(), QStringLiteral("127.0.0.1:%1").arg(first));
        QCOMPARE(m_system.setPorts.size(), 1);
        QCOMPARE(m_record, std::optional<int>(first));

        m_system.failClear = false;
        QVERIFY(!connect());
        QCOMPARE(m_system.events,
                 (QStringList{QStringLiteral("set %1").arg(first), QStringLiteral("clear %1").arg(first),
                              QStringLiteral("clear %1").arg(first), QStringLiteral("clear %1").arg(first),
                              QStringLiteral("set %1").arg(proxyPort())}));
        QCOMPARE(m_system.reportedPorts, (Ports{first, std::nullopt, proxyPort()}));
    }

    // Window and tray, or Quit during a stop: the second disconnect ends with the first.
    void secondDisconnectWaits_data()
    {
        QTest::addColumn<bool>("restoreFails");
        QTest::newRow("restored") << false;
        QTest::newRow("restore fails") << true;
    }
    void secondDisconnectWaits()
    {
        QFETCH(bool, restoreFails);
        CoreController &core = make();
        QVERIFY(!connect());
        const int port = proxyPort();
        m_system.holdClear = true;
        m_system.failClear = restoreFails;

        const auto first = start(core.disconnect());
        QTRY_COMPARE(m_system.clearPorts.size(), 1);
        const auto second = start(core.disconnect());
        QTest::qWait(50);
        QVERIFY(!first->done && !second->done);
        QCOMPARE(core.status(), CoreStatus::connected);
        QVERIFY(core.findChild<QProcess *>()); // the engine is still there

        m_system.holdClear = false;
        QTRY_VERIFY(first->done && second->done);
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QCOMPARE(bool(first->error), restoreFails);
        QCOMPARE(bool(second->error), restoreFails);
        QCOMPARE(m_system.clearPorts, QList<int>{port});
        QCOMPARE(m_record, restoreFails ? std::optional<int>(port) : std::nullopt);
    }

    // A connect during a stop waits for it: the old proxy is back before the new one is set.
    void connectWaitsForDisconnect()
    {
        CoreController &core = make();
        QVERIFY(!connect());
        const int first = proxyPort();
        m_system.holdClear = true;
        const auto stopping = start(core.disconnect());
        QTRY_COMPARE(m_system.clearPorts.size(), 1);
        const auto connecting = start(core.connect(testProfile(), false, false));
        QTest::qWait(50);
        QVERIFY(!connecting->done);
        QCOMPARE(m_system.setPorts.size(), 1);

        m_system.holdClear = false;
        QTRY_VERIFY(stopping->done && connecting->done);
        QVERIFY(!connecting->error);
        QCOMPARE(core.status(), CoreStatus::connected);
        const int second = proxyPort();
        QCOMPARE(m_system.events,
                 (QStringList{QStringLiteral("set %1").arg(first), QStringLiteral("clear %1").arg(first),
                              QStringLiteral("set %1").arg(second)}));
        QCOMPARE(m_system.reportedPorts, (Ports{first, std::nullopt, second}));
    }

    // "Proxy only" reads the user's settings once, while the engine starts, and hands them to the
    // setting; "Whole PC" does not read them at all.
    void settingsReadWhileEngineStarts_data()
    {
        QTest::addColumn<bool>("tun");
        QTest::newRow("proxy only") << false;
        QTest::newRow("whole pc") << true;
    }
    void settingsReadWhileEngineStarts()
    {
        QFETCH(bool, tun);
        qputenv("FAKE_ENGINE_API", "150"); // the engine answers only after this many ms
        CoreController &core = make();
        std::optional<bool> engineRunning;
        std::optional<CoreStatus> status;
        m_system.onRead = [&]() {
            status = core.status();
            engineRunning = core.findChild<QProcess *>() != nullptr;
            QCOMPARE(m_system.reportedPorts, Ports{}); // the port is recorded only once it is ready
        };
        const auto failure = connect(tun);
        qunsetenv("FAKE_ENGINE_API");
        QVERIFY(!failure);
        QCOMPARE(core.status(), CoreStatus::connected);
        QCOMPARE(m_system.reads, tun ? 0 : 1);
        if (!tun) {
            QCOMPARE(status, std::optional<CoreStatus>(CoreStatus::connecting));
            QCOMPARE(engineRunning, std::optional<bool>(true));
            QCOMPARE(m_system.setWithSettings, QList<bool>{true});
        }
    }

    // The owner uses settings read ahead only when nothing of ours can be in them; otherwise the
    // setting reads them afresh. A read that failed fails the setting, and nothing is set.
    void earlyRead_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("nothing of ours") << "clean";
        QTest::newRow("a leftover of ours in place") << "leftover";
        QTest::newRow("ours set since the read") << "set since";
        QTest::newRow("read failed") << "failed";
    }
    void earlyRead()
    {
        QFETCH(QString, when);
        const auto wanted = []() { return true; };
        SystemProxyOwner owner(record(), m_system.integration(),
                               when == u"leftover" ? std::optional<int>(4242) : std::nullopt);
        m_system.failRead = when == u"failed";
        SystemProxyOwner::EarlyRead early = owner.readAhead();
        if (when == u"set since") {
            QVERIFY(run(owner.pointAt(1000, wanted)).on);
            run(owner.release());
            m_system.events.clear();
            m_system.setWithSettings.clear();
        }

        const SystemProxyOwner::Pointing pointing = run(owner.pointAt(2000, wanted, std::move(early)));
        QCOMPARE(m_system.reads, 1);
        if (when == u"failed") {
            QVERIFY(!pointing.on);
            QCOMPARE(pointing.setFailure, std::optional<QString>("reg query failed: access denied"));
            QCOMPARE(m_system.setPorts, QList<int>{});
            QCOMPARE(m_system.events, QStringList{"clear 2000"});
            QCOMPARE(owner.phase(), SystemProxyOwner::Phase::off);
            return;
        }
        QVERIFY(pointing.on);
        QCOMPARE(m_system.setWithSettings, QList<bool>{when == u"clean"});
        const QStringList expected =
            when == u"leftover" ? QStringList{"clear 4242", "set 2000"} : QStringList{"set 2000"};
        QCOMPARE(m_system.events, expected);
    }

    // The connection ends while its port is being recorded: the record goes again, and nothing
    // was ever written to the registry.
    void stopDuringRecordWrite_data()
    {
        QTest::addColumn<bool>("engineExits");
        QTest::newRow("disconnect") << false;
        QTest::newRow("engine exits") << true;
    }
    void stopDuringRecordWrite()
    {
        QFETCH(bool, engineExits);
        CoreController &core = make();
        m_holdRecord = true;
        const auto connecting = start(core.connect(testProfile(), false, false));
        QTRY_COMPARE(m_system.reportedPorts.size(), 1);
        const int port = *m_system.reportedPorts.first();

        std::shared_ptr<test_support::Started> stopping;
        if (engineExits)
            core.findChild<QProcess *>()->kill();
        else
            stopping = start(core.disconnect());
        QTest::qWait(50);
        m_holdRecord = false;
        QTRY_VERIFY(connecting->done && (!stopping || stopping->done));
        QTRY_COMPARE(core.status(), engineExits ? CoreStatus::error : CoreStatus::disconnected);

        QVERIFY(!connecting->error);
        QVERIFY(m_system.events.isEmpty());
        QCOMPARE(m_system.reportedPorts, (Ports{port, std::nullopt}));
        QCOMPARE(m_record, std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestProxyOwnership)
#include "tst_proxy_ownership.moc"
