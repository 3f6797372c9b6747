// The connections screen's model against the engine stand-in, with real connections through its
// proxy and synthetic ones from its list.
#include "common/gate.h"
#include "common/proxy_tunnel.h"
#include "common/run_task.h"
#include "core/controller_fixture.h"
#include "core/fake_system.h"

#include "core/engine_paths.h"
#include "ui/connections_model.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

QStringList column(const ConnectionsModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.data(model.index(row), role).toString());
    return values;
}

// What the views were told, in order.
struct Told
{
    explicit Told(QAbstractItemModel *model)
        : inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , changed(model, &QAbstractItemModel::dataChanged)
        , reset(model, &QAbstractItemModel::modelReset)
    {}
    QSignalSpy inserted, removed, changed, reset;
};

} // namespace

class TestConnectionsModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    FakeSystem m_system;
    std::unique_ptr<CoreController> m_core;
    QTcpServer m_target;

    QString dataDir() const { return m_tmp->filePath(QStringLiteral("TarnVPN")); }

    // Connects in "Proxy only" mode with `synthetic` listed connections beside the real ones.
    void connectEngine(int synthetic)
    {
        qputenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", QByteArray::number(synthetic));
        test_support::run(m_core->connect(controller_fixture::testProfile(), false, false));
        QCOMPARE(m_core->status(), CoreStatus::connected);
    }

    int mixedPort() const
    {
        QFile file(engine_paths::configPath(dataDir()));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return QJsonDocument::fromJson(file.readAll())["inbounds"][0]["listen_port"].toInt();
    }

    std::unique_ptr<QTcpSocket> open()
    {
        auto socket = test_support::tunnel(mixedPort(), m_target.serverPort());
        if (socket)
            socket->write("hello");
        return socket;
    }

    // Loads once and waits until the load is applied.
    static bool load(ConnectionsModel &model)
    {
        QSignalSpy loaded(&model, &ConnectionsModel::loaded);
        model.refresh();
        return loaded.wait(5000);
    }

private slots:
    void initTestCase() { QVERIFY(m_target.listen(QHostAddress::LocalHost)); }

    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_system = FakeSystem{};
        CoreController::Options options;
        options.coreExe = controller_fixture::engine();
        options.timing = controller_fixture::fastTiming();
        options.system = m_system.integration();
        m_core = std::make_unique<CoreController>([](std::optional<int>) -> QCoro::Task<void> { co_return; },
                                                  dataDir(), options);
    }

    void cleanup()
    {
        test_support::run(m_core->disconnect());
        m_core.reset();
        for (const char *name : controller_fixture::kEngineSwitches)
            qunsetenv(name);
    }

    void hostPortAndQuery_data()
    {
        QTest::addColumn<QByteArray>("connection");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("hostPort");
        QTest::addColumn<int>("shown");
        QTest::newRow("host and port")
            << QByteArray(R"({"id":"a","metadata":{"host":"example.com","destinationPort":"443"}})") << ""
            << "example.com:443" << 1;
        QTest::newRow("no port: no colon")
            << QByteArray(R"({"id":"a","metadata":{"host":"example.com"}})") << ""
            << "example.com" << 1;
        QTest::newRow("no host: \"-\", found by \"-\"")
            << QByteArray(R"({"id":"a","metadata":{"host":""}})") << " - "
            << "-" << 1;
        QTest::newRow("query trimmed and lower-cased")
            << QByteArray(R"({"id":"a","metadata":{"host":"Video.Example.com","destinationPort":"80"}})")
            << "  EXAMPLE.COM "
            << "Video.Example.com:80" << 1;
        QTest::newRow("query misses: the total stays")
            << QByteArray(R"({"id":"a","metadata":{"host":"example.com"}})") << "other"
            << "" << 0;
    }
    void hostPortAndQuery()
    {
        QFETCH(QByteArray, connection);
        QFETCH(QString, query);
        QFETCH(QString, hostPort);
        QFETCH(int, shown);
        ConnectionsModel model;
        model.setQuery(query);
        model.apply(R"({"downloadTotal":0,"uploadTotal":0,"connections":[)" + connection + "]}");
        QCOMPARE(model.totalCount(), 1);
        QCOMPARE(model.count(), shown);
        if (shown)
            QCOMPARE(model.index(0).data(ConnectionsModel::HostPortRole).toString(), hostPort);
    }

    void searchAndClose()
    {
        connectEngine(4);
        auto older = open();
        QVERIFY(older);
        QTest::qWait(20); // distinct start times
        auto newer = open();
        QVERIFY(newer);

        ConnectionsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setCore(m_core.get());
        QVERIFY(load(model));
        QCOMPARE(model.totalCount(), 6);
        QCOMPARE(model.count(), 6);

        // Newest first: the two tunnels, then the listed ones, which started before them.
        const QString target = QStringLiteral("127.0.0.1:%1").arg(m_target.serverPort());
        QCOMPARE(column(model, ConnectionsModel::HostPortRole).mid(0, 2), (QStringList{target, target}));
        QCOMPARE(column(model, ConnectionsModel::HostRole).mid(2),
                 (QStringList{"s0.www.example.com", "s1.cdn.example.net", "s2.api.example.org",
                              "s3.img.example.cn"}));
        QCOMPARE(column(model, ConnectionsModel::NetworkRole), QStringList(6, QStringLiteral("TCP")));
        QCOMPARE(column(model, ConnectionsModel::ProxiedRole),
                 (QStringList{"false", "false", "false", "true", "true", "false"}));
        QTRY_VERIFY(load(model) &&
                    model.data(model.index(1), ConnectionsModel::UploadRole).toLongLong() == 5);
        QCOMPARE(model.data(model.index(1), ConnectionsModel::UploadTextRole).toString(),
                 QStringLiteral("5 B"));
        const QStringList ages = column(model, ConnectionsModel::AgeTextRole);
        QVERIFY2(std::is_sorted(ages.begin(), ages.end()), qPrintable(ages.join(u' ')));
        QVERIFY(!ages.first().startsWith(u'-'));

        // The query filters by host, trimmed and in any case; the title count stays.
        QSignalSpy total(&model, &ConnectionsModel::totalCountChanged);
        model.setQuery(QStringLiteral("  EXAMPLE.COM "));
        QCOMPARE(column(model, ConnectionsModel::HostRole), QStringList{"s0.www.example.com"});
        QCOMPARE(model.totalCount(), 6);
        QVERIFY(load(model));
        QCOMPARE(model.count(), 1);
        model.setQuery(QStringLiteral("127.0.0"));
        QCOMPARE(model.count(), 2);
        QCOMPARE(total.count(), 0);

        // Close one: the older tunnel ends, the list reloads.
        const QString olderId = model.data(model.index(1), ConnectionsModel::IdRole).toString();
        QSignalSpy loaded(&model, &ConnectionsModel::loaded);
        model.closeOne(olderId);
        QVERIFY(loaded.wait(5000));
        QTRY_COMPARE(older->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(newer->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(model.totalCount(), 5);
        QCOMPARE(model.count(), 1);

        model.closeAll();
        QVERIFY(loaded.wait(5000));
        QTRY_COMPARE(newer->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(model.totalCount(), 0);
        QCOMPARE(model.count(), 0);
    }

    void rowsUpdatedInPlace()
    {
        connectEngine(30);
        ConnectionsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setCore(m_core.get());
        QVERIFY(load(model));
        QCOMPARE(model.count(), 30);
        const QPersistentModelIndex picked = model.index(7);
        const QString pickedId = picked.data(ConnectionsModel::IdRole).toString();

        // The same connections with moved counts: rows change in place, none come or go.
        Told told(&model);
        QVERIFY(load(model));
        QCOMPARE(told.inserted.count(), 0);
        QCOMPARE(told.removed.count(), 0);
        QCOMPARE(told.reset.count(), 0);
        QVERIFY(told.changed.count() > 1); // counts of some rows, and every age
        const auto ageChange = told.changed.constLast();
        QCOMPARE(ageChange.at(0).toModelIndex().row(), 0);
        QCOMPARE(ageChange.at(1).toModelIndex().row(), 29);
        QCOMPARE(ageChange.at(2).value<QList<int>>(), QList<int>{ConnectionsModel::AgeTextRole});

        // A new connection comes in at the top; the picked row moves down with it.
        auto socket = open();
        QVERIFY(socket);
        QVERIFY(load(model));
        QCOMPARE(told.inserted.count(), 1);
        QCOMPARE(told.inserted.constFirst().at(1).toInt(), 0);
        QCOMPARE(told.inserted.constFirst().at(2).toInt(), 0);
        QCOMPARE(picked.row(), 8);
        QCOMPARE(picked.data(ConnectionsModel::IdRole).toString(), pickedId);
        QCOMPARE(told.removed.count(), 0);
        QCOMPARE(told.reset.count(), 0);
    }

    // Ids as the engine may write them, across loads: packed UUIDs, one differing only in case, a
    // number, an escaped one under an escaped key; a connection that goes and comes back; one the
    // answer repeats.
    void idsAcrossLoads()
    {
        const auto answer = [](const QList<QByteArray> &items) {
            return QByteArray("{\"connections\":[") + items.join(',') + "]}";
        };
        const auto item = [](const QByteArray &id, int second, int download) {
            return "{\"chains\":[\"proxy\"],\"download\":" + QByteArray::number(download) + ",\"id\":" + id +
                   ",\"metadata\":{\"host\":\"h\"},\"start\":\"2026-12-16T00:00:0" +
                   QByteArray::number(second) + "Z\",\"upload\":0}";
        };
        const QByteArray lower = "\"0b6c4c5e-8a1f-4d2e-9c3b-00000000002a\"";
        const QByteArray upper = "\"0B6C4C5E-8A1F-4D2E-9C3B-00000000002A\"";
        const QByteArray escaped = "{\"chains\":[\"proxy\"],\"d\\u006fwnload\":DOWN,\"\\u0069d\":\"x\\\"y\","
                                   "\"start\":\"2026-12-16T00:00:02Z\",\"upload\":0}";
        const auto escapedWith = [&escaped](int download) {
            return QByteArray(escaped).replace("DOWN", QByteArray::number(download));
        };
        const QStringList ids{QStringLiteral("0b6c4c5e-8a1f-4d2e-9c3b-00000000002a"),
                              QStringLiteral("0B6C4C5E-8A1F-4D2E-9C3B-00000000002A"), QStringLiteral("7"),
                              QStringLiteral("x\"y")};

        ConnectionsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.apply(answer({item("7", 3, 30), item(upper, 4, 40), escapedWith(20), item(lower, 5, 50)}));
        QCOMPARE(column(model, ConnectionsModel::IdRole), ids);
        QCOMPARE(column(model, ConnectionsModel::DownloadRole), (QStringList{"50", "40", "30", "20"}));

        Told told(&model);
        model.apply(answer({escapedWith(21), item(upper, 4, 41), item("7", 3, 30)}));
        QCOMPARE(column(model, ConnectionsModel::IdRole), ids.mid(1));
        QCOMPARE(column(model, ConnectionsModel::DownloadRole), (QStringList{"41", "30", "21"}));
        QCOMPARE(told.removed.count(), 1);
        QCOMPARE(told.inserted.count(), 0);

        // Back again, in its place; a repeated id counts once and its last counts stand.
        model.apply(answer(
            {item(lower, 5, 52), item(upper, 4, 42), item("7", 3, 31), escapedWith(21), item(upper, 4, 43)}));
        QCOMPARE(column(model, ConnectionsModel::IdRole), ids);
        QCOMPARE(column(model, ConnectionsModel::DownloadRole), (QStringList{"52", "43", "31", "21"}));
        QCOMPARE(told.inserted.count(), 1);
        QCOMPARE(model.totalCount(), 4);

        // The same connections again, nothing moved: nothing comes or goes, only the ages change.
        told.changed.clear();
        model.apply(answer({item(lower, 5, 52), item(upper, 4, 43), item("7", 3, 31), escapedWith(21)}));
        QCOMPARE(told.changed.count(), 1);
        QCOMPARE(told.changed.constFirst().at(2).value<QList<int>>(),
                 QList<int>{ConnectionsModel::AgeTextRole});
        QCOMPARE(told.inserted.count(), 1);
        QCOMPARE(told.removed.count(), 1);
    }

    void pollsOnlyWhileActive()
    {
        int asked = 0;
        ConnectionsModel model;
        model.setTiming({30ms});
        model.setLoader([&asked](CoreController *core) -> QCoro::Task<std::optional<QByteArray>> {
            ++asked;
            QCoro::Task<std::optional<QByteArray>> asking = core->connectionsAnswer();
            co_return co_await std::move(asking);
        });
        model.setCore(m_core.get());
        QSignalSpy loaded(&model, &ConnectionsModel::loaded);

        // Disconnected: each tick only keeps an empty list, without asking the engine.
        model.setActive(true);
        QTRY_VERIFY(loaded.count() >= 3);
        QCOMPARE(asked, 0);
        QCOMPARE(model.totalCount(), 0);

        connectEngine(3);
        QTRY_VERIFY(asked >= 3);
        QCOMPARE(model.totalCount(), 3);
        model.setActive(false);
        const int askedWhenHidden = asked;
        QTest::qWait(150);
        QCOMPARE(asked, askedWhenHidden);
    }

    void oneLoadInFlight()
    {
        connectEngine(3);
        Gate gate;
        int asked = 0;
        ConnectionsModel model;
        model.setLoader([&](CoreController *core) -> QCoro::Task<std::optional<QByteArray>> {
            ++asked;
            QCoro::Task<std::optional<QByteArray>> asking = core->connectionsAnswer();
            std::optional<QByteArray> answer = co_await std::move(asking);
            QCoro::Task<void> waiting = gate.passed();
            co_await std::move(waiting);
            co_return answer;
        });
        model.setCore(m_core.get());
        QSignalSpy loaded(&model, &ConnectionsModel::loaded);
        model.refresh();
        model.refresh();
        model.refresh();
        QTRY_COMPARE(gate.waiting, 1);
        QCOMPARE(asked, 1);

        // The calls while it ran ask for one more load after it, not three.
        gate.open();
        QTRY_COMPARE(loaded.count(), 2);
        QTest::qWait(50);
        QCOMPARE(asked, 2);
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(model.totalCount(), 3);
    }

    void lateAnswerDropped_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("after a disconnect") << false;
        QTest::newRow("after a newer connection") << true;
    }
    void lateAnswerDropped()
    {
        QFETCH(bool, reconnect);
        connectEngine(3);
        auto socket = open();
        QVERIFY(socket);

        Gate gate;
        ConnectionsModel model;
        model.setLoader([&](CoreController *core) -> QCoro::Task<std::optional<QByteArray>> {
            QCoro::Task<std::optional<QByteArray>> asking = core->connectionsAnswer();
            std::optional<QByteArray> answer = co_await std::move(asking);
            QCoro::Task<void> waiting = gate.passed();
            co_await std::move(waiting);
            co_return answer;
        });
        model.setCore(m_core.get());
        model.setTiming({60s}); // seen, but no tick during the test: only the loads it starts
        QSignalSpy loaded(&model, &ConnectionsModel::loaded);
        gate.open();
        model.setActive(true);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(model.totalCount(), 4);

        // A load whose answer has arrived, held back until after the connection it belongs to.
        gate.close();
        model.refresh();
        QTRY_COMPARE(gate.waiting, 1);
        test_support::run(m_core->disconnect());
        QCOMPARE(model.totalCount(), 0);
        if (reconnect)
            connectEngine(2); // the reload this starts waits for the held one
        const int loadsBefore = int(loaded.count());
        gate.open();

        if (reconnect) {
            // The old answer (four connections) is dropped; the new connection's own load follows.
            QVERIFY(loaded.wait(5000));
            QCOMPARE(loaded.count(), loadsBefore + 1);
            QCOMPARE(model.totalCount(), 2);
        } else {
            QTest::qWait(100);
            QCOMPARE(loaded.count(), loadsBefore);
            QCOMPARE(model.totalCount(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestConnectionsModel)
#include "tst_connections_model.moc"
