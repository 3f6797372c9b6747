#include "ping/tcp_ping.h"

#include "common/run_task.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

class TestTcpPing : public QObject
{
    Q_OBJECT

private slots:
    void connectTimeWithoutSending()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const std::optional<int> ms =
            test_support::run(tcpPing(QStringLiteral("127.0.0.1"), server.serverPort()));
        QVERIFY(ms);
        QVERIFY(*ms >= 0 && *ms < 3000);

        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket *accepted = server.nextPendingConnection();
        QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState); // dropped at once
        QCOMPARE(accepted->readAll(), QByteArray());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("no name") << QString() << 80;
        QTest::newRow("port out of range") << QStringLiteral("127.0.0.1") << 70000;
    }
    void failures()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QVERIFY(!test_support::run(tcpPing(host, port)));
    }

    void refusedAtOnce()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        server.close();

        QElapsedTimer waited;
        waited.start();
        QVERIFY(!test_support::run(tcpPing(QStringLiteral("127.0.0.1"), port, 20s)));
        // A refusal does not sit out the limit.
        QVERIFY(waited.elapsed() < 10000);
    }

    void silentTargetHitsTheLimit()
    {
        // A listener that accepts nothing and has a full queue leaves further attempts unanswered.
        QTcpServer server;
        server.setListenBacklogSize(0);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        server.pauseAccepting();
        std::vector<std::unique_ptr<QTcpSocket>> queue;
        for (int i = 0; i < 8; ++i) {
            auto filler = std::make_unique<QTcpSocket>();
            filler->connectToHost(QHostAddress::LocalHost, server.serverPort());
            const bool answered = filler->waitForConnected(200);
            queue.push_back(std::move(filler));
            if (!answered)
                break;
        }
        if (queue.back()->state() == QAbstractSocket::ConnectedState)
            QSKIP("this system answers every connection attempt");

        QVERIFY(!test_support::run(tcpPing(QStringLiteral("127.0.0.1"), server.serverPort(), 300ms)));
    }
};

QTEST_GUILESS_MAIN(TestTcpPing)
#include "tst_tcp_ping.moc"
