// The engine stand-in on its own: what the controller tests take for granted, and that it is as
// strict and starts in the same order as sing-box 1.13.
#include "config_builder/client_config.h"
#include "controller_fixture.h"
#include "core/engine_paths.h"
#include "models/vpn_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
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

// Listening without a port number lets the system pick one. The server closes on return, which is
// what lets the engine bind the port afterwards.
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
    // Each wait lasts up to a second for more data. With `whole` the loop ends when the server
    // closes or stays silent that long. A refused connection gives an empty answer above, so
    // callers can repeat the request until the engine is up.
    while ((whole || !answer.contains("\r\n\r\n")) && socket.waitForReadyRead(1000))
        answer += socket.readAll();
    // Bytes that came in together with the close can still be buffered after the loop.
    return answer + socket.readAll();
}

} // namespace

class TestFakeEngine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // One object serves every start, so the previous process must have ended before start() is
    // called again.
    QProcess m_engine;
    int m_apiPort = 0;
    int m_mixedPort = 0;

    QString config() const { return m_dir.filePath(QStringLiteral("config.json")); }

    // Replaces the whole file. A failed check in here records the failure and leaves this helper,
    // but not the case that called it.
    void writeConfig(const QByteArray &text)
    {
        QFile file(config());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // The process inherits this program's environment when it is launched. That is why cases set
    // FAKE_ENGINE_ variables before this call and can unset them right after it without affecting
    // the running engine. Returning means the process exists, not that its API answers, so cases
    // poll with QTRY_VERIFY.
    void start()
    {
        m_engine.setProgram(stand_ins::engine());
        m_engine.setArguments(engine_paths::engineArguments(m_dir.path()));
        m_engine.start();
        QVERIFY(m_engine.waitForStarted());
    }

private slots:
    // Runs before each case and each data row. The ports are chosen first because the
    // configuration names them.
    void init()
    {
        m_apiPort = freePort();
        m_mixedPort = freePort();
        // This configuration has no rule sets, so there is nothing to download at start. Other
        // cases lean on its details: the "info" level gives commandLine() its INFO line, and
        // controlApiEdges() searches for the secret exactly as it is spelled here.
        writeConfig(QStringLiteral(R"({"log":{"level":"info","timestamp":true},
            "inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":%1}],
            "outbounds":[{"type":"vless","tag":"proxy","server":"127.0.0.1","server_port":443,"uuid":"u"},{"type":"direct","tag":"direct"}],
            "route":{"rules":[{"ip_is_private":true,"outbound":"direct"}],"final":"proxy"},
            "experimental":{"clash_api":{"external_controller":"127.0.0.1:%2","secret":"s3cret"}}})")
                        .arg(m_mixedPort)
                        .arg(m_apiPort)
                        .toUtf8());
    }

    // Also called inside cases that start the engine twice. If the process has already ended, both
    // calls return at once.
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

        // Two values for each of three switches give eight rows, named like "smart tun hysteria2".
        // Their empty pointer and empty fatal text mean an unchanged configuration that must
        // start.
        for (const bool global : {false, true}) {
            for (const bool tun : {false, true}) {
                for (const bool hysteria2 : {false, true})
                    QTest::addRow("%s %s%s", global ? "global" : "smart", tun ? "tun" : "proxy",
                                  hysteria2 ? " hysteria2" : "")
                        << global << tun << hysteria2 << QString() << QByteArray() << QString();
            }
        }
        // Each of these rows changes one value in the smart, proxy, Hysteria2 configuration. The
        // pointers rely on the order in which the builder lists things: outbound 0 is the group, 1
        // Hysteria2, 2 VLESS and 3 direct. Reordering them there would make the rows hit other
        // objects.
        const auto changed = [](const char *name, const char *pointer, const char *value, const char *fatal) {
            QTest::newRow(name) << false << false << true << QString::fromLatin1(pointer) << QByteArray(value)
                                << QString::fromLatin1(fatal);
        };
        changed("unknown top-level key", "/logs", "{}", "decode config at ");
        // The pointer adds "shortId" beside the correct "short_id", so the extra spelling alone
        // must cause the refusal.
        changed("unknown nested key", "/outbounds/2/tls/reality/shortId", "\"ab\"",
                "outbounds[2].tls.reality: json: unknown field \"shortId\"");
        // The value column holds JSON text, so the inner quotes turn the number into a string.
        changed("number as text", "/inbounds/0/listen_port", "\"1080\"", "inbounds[0].listen_port");
        changed("text as list", "/outbounds/0/url", "[\"https://x\"]", "outbounds[0].url");
        changed("unknown log level", "/log/level", "\"verbose\"", "unknown log level: verbose");
        changed("bad duration", "/outbounds/0/interval", "\"3 minutes\"", "outbounds[0].interval");
        // Hexadecimal digits are also valid base64 letters, so this text decodes without an error.
        // Its 64 characters give 48 bytes where a SHA-256 digest has 32, and the length gives it
        // away.
        changed("pin in hex", "/outbounds/1/tls/certificate_public_key_sha256/0",
                "\"4f8a1c0e9b7d6a5f3e2c1b0a9f8e7d6c5b4a39281706f5e4d3c2b1a0f9e8d7c6\"",
                "certificate_public_key_sha256");
        // Well-formed base64 again, but one byte short of the 32 in a SHA-256 digest.
        changed("pin of 31 bytes", "/outbounds/1/tls/certificate_public_key_sha256/0",
                "\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\"", "certificate_public_key_sha256");
        // From here on the value has the right type and format, but names a tag that nothing in
        // the configuration defines.
        changed("unknown DNS server", "/dns/rules/1/server", "\"nowhere\"", "DNS server not found: nowhere");
        changed("unknown outbound", "/route/rule_set/0/download_detour", "\"nowhere\"",
                "outbound not found: nowhere");
        changed("unknown rule set", "/route/rules/7/rule_set/0", "\"geoip-xx\"",
                "rule-set not found: geoip-xx");

        // Refused when the engine creates or starts an outbound, inbound or rule.
        changed("obfuscation without a password", "/outbounds/1/obfs/password", "\"\"",
                "create service: initialize outbound[1]: missing obfs password");
        // The expected text ends after the colon because the message repeats the type, which is
        // empty here.
        changed("obfuscation without a type", "/outbounds/1/obfs/type", "\"\"",
                "initialize outbound[1]: unknown obfs type: ");
        changed("hysteria2 without TLS", "/outbounds/1/tls/enabled", "false",
                "initialize outbound[1]: TLS required");
        changed("reality without uTLS", "/outbounds/2/tls/utls/enabled", "false",
                "initialize outbound[2]: uTLS is required by reality client");
        changed("unknown fingerprint", "/outbounds/2/tls/utls/fingerprint", "\"chrome_120\"",
                "initialize outbound[2]: unknown uTLS fingerprint: chrome_120");
        // The key must be base64 without padding. These 44 characters end in one "=", which sits
        // at offset 43 counted from zero, the position in the message.
        changed("padded reality key", "/outbounds/2/tls/reality/public_key",
                "\"dGFybi10ZXN0LXByb2ZpbGUtbm90LWEtcmVhbC1rZXk=\"",
                "initialize outbound[2]: decode public_key: illegal base64 data at input byte 43");
        // 28 characters without padding decode cleanly to 21 bytes, so this row reaches the length
        // check that the padded key above never gets to.
        changed("reality key of 21 bytes", "/outbounds/2/tls/reality/public_key",
                "\"dGFybi10ZXN0LXByb2ZpbGUtbm90\"", "initialize outbound[2]: invalid public_key");
        changed("short id not hex", "/outbounds/2/tls/reality/short_id", "\"zz\"",
                "decode short_id: encoding/hex: invalid byte: U+007A 'z'");
        // All three characters are valid digits, but two are needed for each byte.
        changed("short id of odd length", "/outbounds/2/tls/reality/short_id", "\"abc\"",
                "decode short_id: encoding/hex: odd length hex string");
        changed("unsupported flow", "/outbounds/2/flow", "\"xtls-rprx-direct\"",
                "initialize outbound[2]: unsupported flow: xtls-rprx-direct");
        // A port ends at 65535. The refusal names the field, as it does for a value of the wrong
        // type.
        changed("port beyond 16 bits", "/outbounds/2/server_port", "70000", "outbounds[2].server_port");
        // The listen field takes an address literal, and a host name is not looked up.
        changed("listen on a name", "/inbounds/0/listen", "\"localhost\"", "ParseAddr(\"localhost\")");
        changed("removed direct override", "/outbounds/3/override_port", "53",
                "destination override fields in direct outbound");
        changed("removed dns outbound", "/outbounds/3/type", "\"dns\"", "dns outbound is deprecated");
        changed("removed geosite", "/route/rules/2/geosite", "[\"cn\"]",
                "initialize router: parse rule[2]: geosite database is deprecated");
        // The two times are compared when the group starts, not when it is created, so the message
        // says "start service" instead of "initialize outbound". The last row below lengthens the
        // idle time instead, which passes the same comparison.
        changed(
            "probe interval past the idle time", "/outbounds/0/interval", "\"45m\"",
            "start service: start outbound/urltest[proxy]: interval must be less or equal than idle_timeout");
        // Taken as the engine takes them.
        changed("empty fingerprint", "/outbounds/2/tls/utls/fingerprint", "\"\"", "");
        // An empty fatal text, as in the rows from here on, makes the case expect a working start.
        changed("another chrome", "/outbounds/2/tls/utls/fingerprint", "\"chrome_pq\"", "");
        // "-" as the last part of a JSON pointer means the place after the last array element, so
        // the value is appended and no existing server is replaced.
        changed("system DNS server", "/dns/servers/-", R"({"type":"local","tag":"system"})", "");
        changed("hosts DNS server", "/dns/servers/-", R"({"type":"hosts","tag":"hosts"})", "");
        changed("predefined DNS answer", "/dns/rules/-",
                R"({"domain":["x.test"],"action":"predefined","rcode":"NXDOMAIN"})", "");
        changed("route options", "/route/rules/-",
                R"({"domain":["x.test"],"action":"route-options","udp_connect":true})", "");
        changed("probe interval within a longer idle time", "/outbounds/0/idle_timeout", "\"1h\"", "");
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
        // Indexing with a pointer creates a missing key or appends for "-", so one statement
        // serves replaced, added and appended values. An empty pointer would address the whole
        // document, which is why it is skipped.
        if (!pointer.isEmpty())
            config[nlohmann::ordered_json::json_pointer(pointer.toStdString())] =
                nlohmann::ordered_json::parse(value.toStdString());
        writeConfig(QByteArray::fromStdString(config.dump()));
        start();
        // An answer with status 200 proves that the start went through to the control API, which
        // opens late in it.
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
        // The plain "FATAL" prefix is there because engineArguments() passes --disable-color. The
        // row's text may stand anywhere after it.
        QVERIFY2(error.startsWith(QLatin1String("FATAL[0000] ")) && error.contains(fatal), qPrintable(error));
    }

    void unusableConfigurationExits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("not an object") << QByteArray("[]");
        // Valid JSON with known keys, so the value of "type" is what must be refused, still while
        // decoding.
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
        // Neither level exists yet. From made/here, "../../config.json" leads back to the file
        // that init() wrote, so it is found only if the engine enters the folder before it reads
        // the configuration.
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
        // Each read drains the buffer, so the pieces are collected in `log`; otherwise a line
        // split between two tries would never match.
        QTRY_VERIFY2((log += m_engine.readAllStandardError()).contains(" \x1b[36mINFO\x1b[0m "),
                     log.constData());
        m_engine.kill();
        m_engine.waitForFinished();

        // There is no -D this time, so the relative path is looked up in the working directory set
        // below, which has no such file.
        m_engine.setArguments({QStringLiteral("run"), QStringLiteral("--disable-color"), QStringLiteral("-c"),
                               QStringLiteral("nowhere.json")});
        m_engine.setWorkingDirectory(m_dir.path());
        m_engine.start();
        QVERIFY(m_engine.waitForFinished(5000));
        QCOMPARE(m_engine.exitCode(), 1);
        const QByteArray missing = m_engine.readAllStandardError();
        QVERIFY2(missing.startsWith("FATAL[0000] ") && missing.contains("nowhere.json"), missing.constData());

        // The same failure without the flag: the level word is coloured, while the seconds in
        // brackets stay plain.
        m_engine.setArguments({QStringLiteral("run"), QStringLiteral("-c"), QStringLiteral("nowhere.json")});
        m_engine.start();
        QVERIFY(m_engine.waitForFinished(5000));
        QVERIFY(m_engine.readAllStandardError().startsWith("\x1b[31mFATAL\x1b[0m[0000] "));
    }

    // Remote rule sets are fetched before the control API opens, and only while the cache file
    // does not hold them; a failed fetch ends the engine.
    void ruleSetsAtStart()
    {
        // Unlike init()'s configuration, the client's own lists two remote rule sets, geosite-cn
        // and geoip-cn.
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
        // Both downloads go the same way: the first failure cancels the other.
        const QByteArray fatal = m_engine.readAllStandardError();
        // The reason given for the first set is left open, while the second must end in the
        // cancellation. Errors are listed by index and joined with " | ".
        QVERIFY2(fatal.startsWith(
                     "FATAL[0000] start service: (initialize rule-set[0]: initial rule-set: geosite-cn: ") &&
                     fatal.contains(" | initialize rule-set[1]: initial rule-set: geoip-cn: ") &&
                     fatal.endsWith("context canceled)\n"),
                 fatal.constData());
        // A failed start must leave no cache, or the next start would skip the download that it is
        // meant to delay.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("cache.db"))));

        qputenv("FAKE_ENGINE_RULESET_DELAY_MS", "1500");
        start();
        // 700 ms falls well inside the 1500 ms delay, so the API must still be closed. The empty
        // answer below stands for a connection that was not accepted.
        QTest::qWait(700);
        QVERIFY(request(m_apiPort, version).isEmpty());
        QTRY_VERIFY(request(m_apiPort, version).startsWith("HTTP/1.1 200"));
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("cache.db"))));
        // Ends the process so that it can be started again. The cache file stays on disk, and the
        // next start depends on it.
        cleanup();

        // The cache holds them now: no fetch, so no delay and no failure.
        qputenv("FAKE_ENGINE_RULESET_FAIL", "1");
        // The 1500 ms delay is still set here along with the failure. A download would therefore
        // end the engine or outlast the 1400 ms allowed below, so an answer in time shows that
        // none took place.
        start();
        qunsetenv("FAKE_ENGINE_RULESET_DELAY_MS");
        qunsetenv("FAKE_ENGINE_RULESET_FAIL");
        QTRY_VERIFY_WITH_TIMEOUT(request(m_apiPort, version).startsWith("HTTP/1.1 200"), 1400);
    }

    // The engine reads comments in its configuration; text in strings ("https://…") stays.
    void commentsAreRead()
    {
        const std::string text = buildClientConfig(controller_fixture::testProfile(), m_apiPort,
                                                   QStringLiteral("s3cret"), true, m_mixedPort, false)
                                     .dump(2);
        // Covers the three comment styles: "//", "#" and a block over two lines. Cutting every
        // "//" would also cut the rule set addresses and leave broken JSON.
        writeConfig("// written by hand\n# and noted\n/* block\n comment */" +
                    QByteArray::fromStdString(text));
        start();
        QTRY_VERIFY(request(m_apiPort, "GET /version HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cret\r\n"
                                       "Connection: close\r\n\r\n")
                        .startsWith("HTTP/1.1 200"));
    }

    // With UDP blocked the Hysteria2 server is out of reach. The group hands out its first member
    // until its first probe, which runs only after the start, so the rule sets must come over
    // VLESS; through the group with Hysteria2 first, both downloads fail and the engine ends.
    void udpBlocked_data()
    {
        QTest::addColumn<bool>("clientOrder");
        QTest::newRow("the client's configuration") << true;
        QTest::newRow("Hysteria2 first, rule sets through the group") << false;
    }
    void udpBlocked()
    {
        QFETCH(bool, clientOrder);
        VpnProfile profile = controller_fixture::testProfile();
        profile.hysteria2 = Hysteria2{8443, QStringLiteral("obfs"),
                                      QStringLiteral("n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=")};
        auto config =
            buildClientConfig(profile, m_apiPort, QStringLiteral("s3cret"), false, m_mixedPort, false);
        if (!clientOrder) {
            // Outbound 0 is the group. With Hysteria2 first it is what the group hands out before
            // a probe, and the loop below sends the downloads through the group.
            config["outbounds"][0]["outbounds"] = nlohmann::ordered_json::array({"proxy-hy2", "proxy-vless"});
            for (auto &set : config["route"]["rule_set"])
                set["download_detour"] = "proxy";
        }
        writeConfig(QByteArray::fromStdString(config.dump()));
        // With a cache left by an earlier case nothing would be downloaded, and neither row would
        // test the route.
        QFile::remove(m_dir.filePath(QStringLiteral("cache.db")));
        qputenv("FAKE_ENGINE_UDP_BLOCKED", "1");
        // Holding back the first probe leaves time to see the group before it has chosen.
        qputenv("FAKE_ENGINE_PROBE_MS", "1500");
        start();
        qunsetenv("FAKE_ENGINE_UDP_BLOCKED");
        qunsetenv("FAKE_ENGINE_PROBE_MS");
        const QByteArray group = "GET /proxies/proxy HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cret\r\n"
                                 "Connection: close\r\n\r\n";
        if (!clientOrder) {
            QVERIFY(m_engine.waitForFinished(5000));
            QCOMPARE(m_engine.exitCode(), 1);
            const QString error = QString::fromUtf8(m_engine.readAllStandardError()).trimmed();
            // The first download runs into the timeout and its failure cancels the second, so the
            // two reasons differ. The addresses come from the client's constants, so the expected
            // text follows a change there.
            const QString expected =
                QStringLiteral(
                    "FATAL[0000] start service: (initialize rule-set[0]: initial rule-set: geosite-cn: "
                    "Get \"%1\": timeout: no recent network activity | initialize rule-set[1]: "
                    "initial rule-set: geoip-cn: Get \"%2\": context canceled)")
                    .arg(QLatin1String(client_config::kGeositeCnUrl),
                         QLatin1String(client_config::kGeoipCnUrl));
            QCOMPARE(error, expected);
            return;
        }
        // The whole answer waits for the server to close; the wait for it to be up asks for headers.
        QTRY_VERIFY(request(m_apiPort, group).startsWith("HTTP/1.1 200"));
        const QByteArray answer = request(m_apiPort, group, true);
        // Chosen nothing yet: every dial goes to the first member, VLESS.
        QVERIFY2(answer.endsWith(R"({"all":["proxy-vless","proxy-hy2"],"history":[],"name":"proxy","now":"",)"
                                 R"("type":"URLTest","udp":true})"
                                 "\n"),
                 answer.constData());
        // After the probe the group names VLESS, since Hysteria2 cannot be reached. The cache file
        // then shows that the rule sets did arrive at the start.
        QTRY_VERIFY(request(m_apiPort, group, true).contains(R"("now":"proxy-vless")"));
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("cache.db"))));
    }

    // A connection's `chains` follow the group's choice when it was made: the group alone before
    // its first probe. Its start is written to the nanosecond.
    void connectionsAsTheEngineLists()
    {
        VpnProfile profile = controller_fixture::testProfile();
        profile.hysteria2 = Hysteria2{8443, QStringLiteral("obfs"),
                                      QStringLiteral("n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=")};
        writeConfig(QByteArray::fromStdString(
            buildClientConfig(profile, m_apiPort, QStringLiteral("s3cret"), true, m_mixedPort, false)
                .dump()));
        qputenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", "6");
        start();
        qunsetenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS");
        QByteArray answer;
        // The assignment inside the condition keeps the answer of the successful try for the
        // checks that follow.
        QTRY_VERIFY(
            (answer = request(m_apiPort,
                              "GET /connections HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cret\r\n"
                              "Connection: close\r\n\r\n",
                              true))
                .startsWith("HTTP/1.1 200"));
        QVERIFY(answer.contains("Content-Type: application/json; charset=utf-8"));
        // The body begins four bytes after the start of the blank line that ends the headers.
        const QJsonArray list = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4))
                                    .object()
                                    .value(QStringLiteral("connections"))
                                    .toArray();
        QCOMPARE(list.size(), 6);
        // From here on this name hides the member function start(), which has already been called.
        // The pattern allows a fraction of one to nine digits or none, then "Z" or an offset.
        static const QRegularExpression start(
            QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?(Z|[+-]\d\d:\d\d)$)"));
        int longFractions = 0;
        for (const QJsonValue &item : list) {
            const QJsonObject c = item.toObject();
            const QString chains = QString::fromUtf8(
                QJsonDocument(c.value(QStringLiteral("chains")).toArray()).toJson(QJsonDocument::Compact));
            QVERIFY2(chains == QLatin1String(R"(["direct"])") || chains == QLatin1String(R"(["proxy"])"),
                     qPrintable(chains));
            const QString when = c.value(QStringLiteral("start")).toString();
            QVERIFY2(start.match(when).hasMatch(), qPrintable(when));
            // The capture includes the dot, so more than four characters means finer than
            // milliseconds: ".123" does not count, ".1234567" does. Go drops trailing zeros, so a
            // single time may be short by chance and one long fraction among the six is enough.
            longFractions += start.match(when).captured(1).size() > 4;
        }
        QVERIFY(longFractions > 0);
    }

    // A stop asked for with SIGTERM closes everything and ends with code 0.
    void terminateEndsCleanly()
    {
        start();
        QTRY_VERIFY(request(m_apiPort, "GET /version HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cret\r\n"
                                       "Connection: close\r\n\r\n")
                        .startsWith("HTTP/1.1 200"));
        // Sent only after the API has answered, so it stops a running engine and not one still
        // starting. NormalExit below tells an orderly end from a death by the signal itself.
        m_engine.terminate();
        QVERIFY(m_engine.waitForFinished(5000));
        QCOMPARE(m_engine.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_engine.exitCode(), 0);
    }

    // A path no route takes is answered before any authentication; no secret means no check.
    void controlApiEdges()
    {
        start();
        QByteArray answer;
        // Waits for an answer of any kind, since a 200 will never come for this path. The request
        // carries no secret, yet must get 404 and not 401.
        QTRY_VERIFY(!(answer = request(m_apiPort,
                                       "GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", true))
                         .isEmpty());
        QVERIFY(answer.startsWith("HTTP/1.1 404"));
        QVERIFY(answer.contains("Content-Type: text/plain; charset=utf-8"));
        QVERIFY(answer.endsWith("\r\n\r\n404 page not found\n"));
        cleanup();

        QFile file(config());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // Works on the text that init() wrote, so the ports stay the same. If the spelling there
        // changed, nothing would be replaced and the request without a secret would keep getting
        // 401.
        writeConfig(text.replace(R"("secret":"s3cret")", R"("secret":"")"));
        start();
        QTRY_VERIFY(request(m_apiPort, "GET /version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                        .startsWith("HTTP/1.1 200"));
    }

    void versionAndAnswers()
    {
        // The number given here comes back in the answer after "sing-box ", so a test can pose as
        // another engine version.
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
        // Go writes a newline after the object, and names the charset.
        QVERIFY(answer.contains("Content-Type: application/json; charset=utf-8"));
        QVERIFY(answer.endsWith(R"({"meta":true,"premium":true,"version":"sing-box 1.12.0"})"
                                "\n"));
        // The refusal is a JSON object followed by a newline too, just like a successful answer.
        QVERIFY(request(m_apiPort, "GET /version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", true)
                    .endsWith(R"({"message":"Unauthorized"})"
                              "\n"));
        // An id that is not a UUID closes nothing and is answered all the same.
        QVERIFY(request(m_apiPort, "DELETE /connections/abc HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                                   "s3cret\r\nConnection: close\r\n\r\n")
                    .startsWith("HTTP/1.1 204"));
    }

    void controlApiWantsTheSecret()
    {
        start();
        QByteArray answer;
        // Any answer shows that the engine is up. Waiting for 200 would not end, because this
        // request leaves out the secret.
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
        // A short sampling period keeps the case quick, and the factor of 20 in the sums below
        // follows from it.
        qputenv("FAKE_ENGINE_TRAFFIC_MS", "50");
        start();
        qunsetenv("FAKE_ENGINE_TRAFFIC_MS");
        QTcpServer target;
        QVERIFY(target.listen(QHostAddress::LocalHost));

        QTcpSocket traffic;
        // A failed try leaves the socket in an undefined stage of connecting, so abort() resets it
        // before the next one.
        QTRY_VERIFY([&]() {
            traffic.abort();
            traffic.connectToHost(QHostAddress::LocalHost, quint16(m_apiPort));
            return traffic.waitForConnected(500);
        }());
        // Without "Connection: close" the answer stays open as a stream of samples. It is
        // requested before the tunnel carries data, so the sums can include all of it.
        traffic.write("GET /traffic HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cret\r\n\r\n");

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(m_mixedPort));
        QVERIFY(client.waitForConnected(2000));
        // The SOCKS5 greeting: version 5, one method offered, no authentication. The length is
        // given because the zero byte would otherwise end the text early.
        client.write(QByteArray("\x05\x01\x00", 3));
        QTRY_COMPARE(client.bytesAvailable(), qint64(2));
        QCOMPARE(client.readAll(), QByteArray("\x05\x00", 2));
        // A CONNECT request: version 5, command 1, a reserved zero, address type 1 for IPv4, then
        // 127.0.0.1. The port follows in network byte order, hence the conversion.
        QByteArray connect("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
        const quint16 port = qToBigEndian<quint16>(target.serverPort());
        connect.append(reinterpret_cast<const char *>(&port), 2);
        client.write(connect);
        // The reply has four leading bytes, a four-byte address and a two-byte port. Just the
        // version and the success code are compared.
        QTRY_COMPARE(client.bytesAvailable(), qint64(10));
        QCOMPARE(client.readAll().left(2), QByteArray("\x05\x00", 2));

        QTRY_VERIFY(target.hasPendingConnections());
        // The socket belongs to `target` and is deleted with it.
        QTcpSocket *far = target.nextPendingConnection();
        // Different amounts each way, so swapped directions would show in the sums.
        client.write(QByteArray(1000, 'u'));
        QTRY_COMPARE(far->bytesAvailable(), qint64(1000));
        far->write(QByteArray(3000, 'd'));
        QTRY_COMPARE(client.bytesAvailable(), qint64(3000));

        // Samples are bytes per second over 50 ms periods, so they add up to 20 times the bytes.
        QByteArray stream;
        // Adds up the whole stream again on every call, so a sample split between two reads is
        // counted once, when it is complete.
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
        // 1000 bytes up times 20 is 20000, and 3000 down times 20 is 60000. The exact match also
        // means that the SOCKS handshake is not counted as traffic.
        QTRY_COMPARE(sums(), std::make_pair(qint64(20000), qint64(60000)));

        // A destination beyond the loopback address is refused.
        QTcpSocket outside;
        outside.connectToHost(QHostAddress::LocalHost, quint16(m_mixedPort));
        QVERIFY(outside.waitForConnected(2000));
        outside.write(QByteArray("\x05\x01\x00", 3) +
                      QByteArray("\x05\x01\x00\x01\x0a\x00\x00\x01\x00\x50", 10));
        // Two bytes answer the greeting and ten the request. The comparison below skips the first
        // two and expects code 2, which in SOCKS5 means that the rules do not allow the
        // connection.
        QTRY_COMPARE(outside.bytesAvailable(), qint64(12));
        QCOMPARE(outside.readAll().mid(2, 2), QByteArray("\x05\x02", 2));
    }
};

QTEST_GUILESS_MAIN(TestFakeEngine)
#include "tst_fake_engine.moc"
