// The engine stand-in on its own: what the controller tests take for granted.
#include "core/engine_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

int freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

QByteArray request(int port, const QByteArray &text)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(text);
    // The status line and headers are all the callers read; waiting for the server to close
    // would sit out the whole wait on every request.
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(1000))
        answer += socket.readAll();
    return answer;
}

} // namespace

class TestFakeEngine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcess m_engine;
    int m_apiPort = 0;
    int m_mixedPort = 0;

    QString config() const { return m_dir.filePath(QStringLiteral("config.json")); }

    void writeConfig(const QByteArray &text)
    {
        QFile file(config());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    void start()
    {
        m_engine.setProgram(
            QDir(qEnvironmentVariable("TARN_BIN_DIR")).filePath(engine_paths::engineFileName()));
        m_engine.setArguments(engine_paths::engineArguments(m_dir.path()));
        m_engine.start();
        QVERIFY(m_engine.waitForStarted());
    }

private slots:
    void init()
    {
        m_apiPort = freePort();
        m_mixedPort = freePort();
        writeConfig(QStringLiteral(R"({"log":{"level":"warn","timestamp":true},
            "inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":%1}],
            "outbounds":[{"type":"vless","tag":"proxy","server":"127.0.0.1","server_port":443},{"type":"direct","tag":"direct"}],
            "route":{"rules":[{"ip_is_private":true,"outbound":"direct"}],"final":"proxy"},
            "experimental":{"clash_api":{"external_controller":"127.0.0.1:%2","secret":"s3cret"}}})")
                        .arg(m_mixedPort)
                        .arg(m_apiPort)
                        .toUtf8());
    }

    void cleanup()
    {
        m_engine.kill();
        m_engine.waitForFinished();
    }

    void unusableConfigurationExits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("no inbounds") << QByteArray(R"({"outbounds":[{"type":"direct","tag":"direct"}]})");
        QTest::newRow("unknown final") << QByteArray(
            R"({"inbounds":[{"type":"tun","tag":"t","address":[]}],"outbounds":[{"type":"direct","tag":"direct"}],)"
            R"("route":{"final":"proxy"},"experimental":{"clash_api":{"external_controller":"127.0.0.1:1","secret":"x"}}})");
    }
    void unusableConfigurationExits()
    {
        QFETCH(QByteArray, text);
        writeConfig(text);
        start();
        QVERIFY(m_engine.waitForFinished(5000));
        QCOMPARE(m_engine.exitCode(), 1);
        QVERIFY(m_engine.readAllStandardOutput().startsWith("FATAL[0000] decode config at "));
    }

    void controlApiWantsTheSecret()
    {
        start();
        QByteArray answer;
        QTRY_VERIFY(
            !(answer = request(m_apiPort, "GET /version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"))
                 .isEmpty());
        QVERIFY(answer.startsWith("HTTP/1.1 401"));
        answer = request(m_apiPort, "GET /version HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cret\r\n"
                                    "Connection: close\r\n\r\n");
        QVERIFY(answer.startsWith("HTTP/1.1 200"));
    }

    void socksTunnelCountsBytes()
    {
        qputenv("FAKE_ENGINE_TRAFFIC_MS", "50");
        start();
        qunsetenv("FAKE_ENGINE_TRAFFIC_MS");
        QTcpServer target;
        QVERIFY(target.listen(QHostAddress::LocalHost));

        QTcpSocket traffic;
        QTRY_VERIFY([&]() {
            traffic.abort();
            traffic.connectToHost(QHostAddress::LocalHost, quint16(m_apiPort));
            return traffic.waitForConnected(500);
        }());
        traffic.write("GET /traffic HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cret\r\n\r\n");

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(m_mixedPort));
        QVERIFY(client.waitForConnected(2000));
        client.write(QByteArray("\x05\x01\x00", 3));
        QTRY_COMPARE(client.bytesAvailable(), qint64(2));
        QCOMPARE(client.readAll(), QByteArray("\x05\x00", 2));
        QByteArray connect("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
        const quint16 port = qToBigEndian<quint16>(target.serverPort());
        connect.append(reinterpret_cast<const char *>(&port), 2);
        client.write(connect);
        QTRY_COMPARE(client.bytesAvailable(), qint64(10));
        QCOMPARE(client.readAll().left(2), QByteArray("\x05\x00", 2));

        QTRY_VERIFY(target.hasPendingConnections());
        QTcpSocket *far = target.nextPendingConnection();
        client.write(QByteArray(1000, 'u'));
        QTRY_COMPARE(far->bytesAvailable(), qint64(1000));
        far->write(QByteArray(3000, 'd'));
        QTRY_COMPARE(client.bytesAvailable(), qint64(3000));

        // Samples are bytes per second over 50 ms periods, so they add up to 20 times the bytes.
        QByteArray stream;
        const auto sums = [&]() {
            stream += traffic.readAll();
            qint64 up = 0, down = 0;
            static const QRegularExpression sample(QStringLiteral(R"(\{"up":(\d+),"down":(\d+)\})"));
            for (const auto &m : sample.globalMatch(QString::fromLatin1(stream))) {
                up += m.captured(1).toLongLong();
                down += m.captured(2).toLongLong();
            }
            return std::make_pair(up, down);
        };
        QTRY_COMPARE(sums(), std::make_pair(qint64(20000), qint64(60000)));

        // A destination beyond the loopback address is refused.
        QTcpSocket outside;
        outside.connectToHost(QHostAddress::LocalHost, quint16(m_mixedPort));
        QVERIFY(outside.waitForConnected(2000));
        outside.write(QByteArray("\x05\x01\x00", 3) +
                      QByteArray("\x05\x01\x00\x01\x0a\x00\x00\x01\x00\x50", 10));
        QTRY_COMPARE(outside.bytesAvailable(), qint64(12));
        QCOMPARE(outside.readAll().mid(2, 2), QByteArray("\x05\x02", 2));
    }
};

QTEST_GUILESS_MAIN(TestFakeEngine)
#include "tst_fake_engine.moc"
