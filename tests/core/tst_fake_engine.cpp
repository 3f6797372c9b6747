// The engine stand-in on its own: what the controller tests take for granted, and that it is as
// strict and starts in the same order as sing-box 1.13.
#include "config_builder/client_config.h"
#include "controller_fixture.h"
#include "core/engine_paths.h"
#include "models/vpn_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The status line and headers, or with `whole` everything until the server closes (a request
// that asks it to).
QByteArray request(int port, const QByteArray &text, bool whole = false)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(text);
    // Waiting for the server to close would sit out the whole wait on every header-only request.
    QByteArray answer;
    while ((whole || !answer.contains("\r\n\r\n")) && socket.waitForReadyRead(1000))
        answer += socket.readAll();
    return answer + socket.readAll();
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
        m_engine.setProgram(stand_ins::engine());
        m_engine.setArguments(engine_paths::engineArguments(m_dir.path()));
        m_engine.start();
        QVERIFY(m_engine.waitForStarted());
    }

private slots:
    void init()
    {
        m_apiPort = freePort();
        m_mixedPort = freePort();
        writeConfig(QStringLiteral(R"({"log":{"level":"info","timestamp":true},
            "inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":%1}],
            "outbounds":[{"type":"vless","tag":"proxy","server":"127.0.0.1","server_port":443,"uuid":"u"},{"type":"direct","tag":"direct"}],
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

    // The client's own configuration, in every shape, starts; one changed key ends the engine
    // at once with its fatal line and code 1.
    void clientConfigurations_data()
    {
        QTest::addColumn<bool>("global");
        QTest::addColumn<bool>("tun");
        QTest::addColumn<bool>("hysteria2");
        QTest::addColumn<QString>("pointer"); // empty: unchanged
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("fatal");

        for (const bool global : {false, true}) {
            for (const bool tun : {false, true}) {
                for (const bool hysteria2 : {false, true})
                    QTest::addRow("%s %s%s", global ? "global" : "smart", tun ? "tun" : "proxy",
                                  hysteria2 ? " hysteria2" : "")
                        << global << tun << hysteria2 << QString() << QByteArray() << QString();
            }
        }
        const auto changed = [](const char *name, const char *pointer, const char *value, const char *fatal) {
            QTest::newRow(name) << false << false << true << QString::fromLatin1(pointer) << QByteArray(value)
                                << QString::fromLatin1(fatal);
        };
        changed("unknown top-level key", "/logs", "{}", "decode config at ");
        changed("unknown nested key", "/outbounds/2/tls/reality/shortId", "\"ab\"",
                "outbounds[2].tls.reality: json: unknown field \"shortId\"");
        changed("number as text", "/inbounds/0/listen_port", "\"1080\"", "inbounds[0].listen_port");
        changed("text as list", "/outbounds/0/url", "[\"https://x\"]", "outbounds[0].url");
        changed("unknown log level", "/log/level", "\"verbose\"", "unknown log level: verbose");
        changed("bad duration", "/outbounds/0/interval", "\"3 minutes\"", "outbounds[0].interval");
        changed("pin in hex", "/outbounds/1/tls/certificate_public_key_sha256/0",
                "\"4f8a1c0e9b7d6a5f3e2c1b0a9f8e7d6c5b4a39281706f5e4d3c2b1a0f9e8d7c6\"",
                "certificate_public_key_sha256");
        changed("pin of 31 bytes", "/outbounds/1/tls/certificate_public_key_sha256/0",
                "\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\"", "certificate_public_key_sha256");
        changed("unknown DNS server", "/dns/rules/1/server", "\"nowhere\"", "DNS server not found: nowhere");
        changed("unknown outbound", "/route/rule_set/0/download_detour", "\"nowhere\"",
                "outbound not found: nowhere");
        changed("unknown rule set", "/route/rules/7/rule_set/0", "\"geoip-xx\"",
                "rule-set not found: geoip-xx");
    }
    void clientConfigurations()
    {
        QFETCH(bool, global);
        QFETCH(bool, tun);
        QFETCH(bool, hysteria2);
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        QFETCH(QString, fatal);

        VpnProfile profile = controller_fixture::testProfile();
        if (hysteria2)
            profile.hysteria2 = Hysteria2{8443, QStringLiteral("obfs"),
                                          QStringLiteral("n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=")};
        auto config =
            buildClientConfig(profile, m_apiPort, QStringLiteral("s3cret"), global, m_mixedPort, tun);
        if (!pointer.isEmpty())
            config[nlohmann::ordered_json::json_pointer(pointer.toStdString())] =
                nlohmann::ordered_json::parse(value.toStdString());
        writeConfig(QByteArray::fromStdString(config.dump()));
        start();
        if (fatal.isEmpty()) {
            QTRY_VERIFY(request(m_apiPort,
                                "GET /version HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cret\r\n"
                                "Connection: close\r\n\r\n")
                            .startsWith("HTTP/1.1 200"));
            // At "warn" a clean start says nothing.
            QCOMPARE(m_engine.readAllStandardError(), QByteArray());
            return;
        }
        QVERIFY(m_engine.waitForFinished(5000));
        QCOMPARE(m_engine.exitCode(), 1);
        const QString error = QString::fromUtf8(m_engine.readAllStandardError());
        QVERIFY2(error.startsWith(QLatin1String("FATAL[0000] ")) && error.contains(fatal), qPrintable(error));
    }

    void unusableConfigurationExits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("unknown inbound type") << QByteArray(R"({"inbounds":[{"type":"socks5","tag":"s"}]})");
    }
    void unusableConfigurationExits()
    {
        QFETCH(QByteArray, text);
        writeConfig(text);
        start();
        QVERIFY(m_engine.waitForFinished(5000));
        QCOMPARE(m_engine.exitCode(), 1);
        QVERIFY(m_engine.readAllStandardError().startsWith("FATAL[0000] decode config at "));
    }

    // Without --disable-color the level words come in colour; flags come in any order, and the
    // working folder is made and entered, so a relative configuration path is read there.
    void commandLine()
    {
        const QString folder = m_dir.filePath(QStringLiteral("made/here"));
        m_engine.setProgram(stand_ins::engine());
        m_engine.setArguments({QStringLiteral("-D"), folder, QStringLiteral("run"),
                               QStringLiteral("--config"), QStringLiteral("../../config.json")});
        m_engine.start();
        QVERIFY(m_engine.waitForStarted());
        QTRY_VERIFY(request(m_apiPort, "GET /version HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cret\r\n"
                                       "Connection: close\r\n\r\n")
                        .startsWith("HTTP/1.1 200"));
        QVERIFY(QFileInfo(folder).isDir());
        // The line may still be on its way when the API already answers.
        QByteArray log;
        QTRY_VERIFY2((log += m_engine.readAllStandardError()).contains(" \x1b[36mINFO\x1b[0m "),
                     log.constData());
        m_engine.kill();
        m_engine.waitForFinished();

        m_engine.setArguments({QStringLiteral("run"), QStringLiteral("--disable-color"), QStringLiteral("-c"),
                               QStringLiteral("nowhere.json")});
        m_engine.setWorkingDirectory(m_dir.path());
        m_engine.start();
        QVERIFY(m_engine.waitForFinished(5000));
        QCOMPARE(m_engine.exitCode(), 1);
        const QByteArray missing = m_engine.readAllStandardError();
        QVERIFY2(missing.startsWith("FATAL[0000] ") && missing.contains("nowhere.json"), missing.constData());

        m_engine.setArguments({QStringLiteral("run"), QStringLiteral("-c"), QStringLiteral("nowhere.json")});
        m_engine.start();
        QVERIFY(m_engine.waitForFinished(5000));
        QVERIFY(m_engine.readAllStandardError().startsWith("\x1b[31mFATAL\x1b[0m[0000] "));
    }

    // Remote rule sets are fetched before the control API opens, and only while the cache file
    // does not hold them; a failed fetch ends the engine.
    void ruleSetsAtStart()
    {
        writeConfig(
            QByteArray::fromStdString(buildClientConfig(controller_fixture::testProfile(), m_apiPort,
                                                        QStringLiteral("s3cret"), false, m_mixedPort, false)
                                          .dump()));
        const QByteArray version = "GET /version HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cret\r\n"
                                   "Connection: close\r\n\r\n";

        QFile::remove(m_dir.filePath(QStringLiteral("cache.db"))); // an earlier case's
        qputenv("FAKE_ENGINE_RULESET_FAIL", "1");
        start();
        qunsetenv("FAKE_ENGINE_RULESET_FAIL");
        QVERIFY(m_engine.waitForFinished(5000));
        QCOMPARE(m_engine.exitCode(), 1);
        QVERIFY(m_engine.readAllStandardError().startsWith(
            "FATAL[0000] start service: initialize rule-set[0]: "));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("cache.db"))));

        qputenv("FAKE_ENGINE_RULESET_DELAY_MS", "1500");
        start();
        QTest::qWait(700);
        QVERIFY(request(m_apiPort, version).isEmpty());
        QTRY_VERIFY(request(m_apiPort, version).startsWith("HTTP/1.1 200"));
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("cache.db"))));
        cleanup();

        // The cache holds them now: no fetch, so no delay and no failure.
        qputenv("FAKE_ENGINE_RULESET_FAIL", "1");
        start();
        qunsetenv("FAKE_ENGINE_RULESET_DELAY_MS");
        qunsetenv("FAKE_ENGINE_RULESET_FAIL");
        QTRY_VERIFY_WITH_TIMEOUT(request(m_apiPort, version).startsWith("HTTP/1.1 200"), 1400);
    }

    void versionAndAnswers()
    {
        qputenv("FAKE_ENGINE_VERSION", "1.12.0");
        start();
        qunsetenv("FAKE_ENGINE_VERSION");
        QByteArray answer;
        QTRY_VERIFY((answer = request(m_apiPort,
                                      "GET /version HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                                      "s3cret\r\nConnection: close\r\n\r\n",
                                      true))
                        .startsWith("HTTP/1.1 200"));
        // Go writes the map's keys in sorted order.
        QVERIFY(answer.endsWith(R"({"meta":true,"premium":true,"version":"sing-box 1.12.0"})"));
        QVERIFY(request(m_apiPort, "GET /version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", true)
                    .endsWith(R"({"message":"Unauthorized"})"));
        // An id that is not a UUID closes nothing and is answered all the same.
        QVERIFY(request(m_apiPort, "DELETE /connections/abc HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                                   "s3cret\r\nConnection: close\r\n\r\n")
                    .startsWith("HTTP/1.1 204"));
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
