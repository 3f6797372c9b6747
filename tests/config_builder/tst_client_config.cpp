#include "config_builder/client_config.h"
#include "config_builder/server_checks.h"

#include <QFile>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

const QString kSecret = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr int kApiPort = 54321;
constexpr int kMixedPort = 54322;

Json readFixture(const QString &name)
{
    QFile file(qEnvironmentVariable("TARN_FIXTURES") + QStringLiteral("/engine-config/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(file.fileName()));
    return Json::parse(file.readAll().toStdString());
}

VpnProfile fixtureProfile()
{
    return VpnProfile::fromJson(readFixture(QStringLiteral("profile.json")));
}

QStringList tags(const Json &outbounds)
{
    QStringList result;
    for (const Json &outbound : outbounds)
        result << QString::fromStdString(outbound.at("tag").get<std::string>());
    return result;
}

} // namespace

class TestClientConfig : public QObject
{
    Q_OBJECT

private slots:
    // The compact text is what lands in config.json, so comparing it checks key order and
    // JSON types (numbers, booleans, one-entry lists) as well as values.
    void matchesGoldenFiles_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("tun");
        QTest::addColumn<bool>("global");
        QTest::addColumn<bool>("hysteria2");

        QTest::newRow("tun smart") << "tun-smart.json" << true << false << true;
        QTest::newRow("tun global") << "tun-global.json" << true << true << true;
        QTest::newRow("proxy smart") << "proxy-smart.json" << false << false << true;
        QTest::newRow("proxy global") << "proxy-global.json" << false << true << true;
        QTest::newRow("proxy smart without hysteria2")
            << "proxy-smart-no-hy2.json" << false << false << false;
    }
    void matchesGoldenFiles()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, tun);
        QFETCH(bool, global);
        QFETCH(bool, hysteria2);

        VpnProfile profile = fixtureProfile();
        if (!hysteria2)
            profile.hysteria2.reset();
        const Json config = buildClientConfig(profile, kApiPort, kSecret, global, kMixedPort, tun);
        QCOMPARE(QString::fromStdString(config.dump()), QString::fromStdString(readFixture(fixture).dump()));
    }

    void outboundTags()
    {
        VpnProfile profile = fixtureProfile();
        QCOMPARE(tags(_proxyOutbounds(profile)), QStringList({"proxy", "proxy-hy2", "proxy-vless"}));
        profile.hysteria2.reset();
        QCOMPARE(tags(_proxyOutbounds(profile)), QStringList({"proxy"}));
    }

    // Before its first probe the group hands out its first member, and the rule sets are fetched
    // before any probe: both must use the server that needs only TCP.
    void vlessCarriesTheStart()
    {
        VpnProfile profile = fixtureProfile();
        const Json withHy2 = buildClientConfig(profile, kApiPort, kSecret, false, kMixedPort, false);
        QVERIFY(withHy2["outbounds"][0]["outbounds"] == Json::array({"proxy-vless", "proxy-hy2"}));
        for (const Json &set : withHy2["route"]["rule_set"])
            QVERIFY(set["download_detour"] == "proxy-vless");
        profile.hysteria2.reset();
        const Json vlessOnly = buildClientConfig(profile, kApiPort, kSecret, false, kMixedPort, false);
        for (const Json &set : vlessOnly["route"]["rule_set"])
            QVERIFY(set["download_detour"] == "proxy");
    }

    // The engine refuses an `obfs` with an empty password, and with it the whole configuration.
    void obfuscationOnlyWithAPassword()
    {
        VpnProfile profile = fixtureProfile();
        QVERIFY(_proxyOutbounds(profile)[1].contains("obfs"));
        profile.hysteria2->obfsPassword.clear();
        const Json hy2 = _proxyOutbounds(profile)[1];
        QVERIFY(hy2["type"] == "hysteria2");
        QVERIFY(!hy2.contains("obfs"));
    }

    // A value the engine would refuse when it creates the outbound leaves that server out (and
    // says so) instead of stopping the engine; the other server carries everything alone.
    void refusedValuesLeaveTheServerOut_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("outbounds"); // types, "proxy" first
        QTest::addColumn<QString>("warning");

        const QStringList both{"urltest", "hysteria2", "vless"};
        const QStringList hy2Only{"hysteria2"};
        const QStringList vlessOnly{"vless"};
        const QString vlessOut = QStringLiteral("VLESS server left out: ");
        QTest::newRow("key as padded base64")
            << "publicKey"
            << "Zq3L0n8sVtR2mWbK5yH7cJ4uXe9aPf1dGi6oNs0lQkA=" << hy2Only << vlessOut + "public_key";
        QTest::newRow("key in the standard alphabet")
            << "publicKey"
            << "Zq3L0n8sVtR2mWbK5yH7cJ4uXe9aPf1dGi6oNs0l+kA" << hy2Only << vlessOut + "public_key";
        QTest::newRow("key of 31 bytes")
            << "publicKey"
            << "Zq3L0n8sVtR2mWbK5yH7cJ4uXe9aPf1dGi6oNs0lQk" << hy2Only << vlessOut + "public_key";
        QTest::newRow("short id not hex") << "shortId"
                                          << "6ba85179e30d4fgz" << hy2Only << vlessOut + "short_id";
        QTest::newRow("short id of odd length") << "shortId"
                                                << "6ba" << hy2Only << vlessOut + "short_id";
        QTest::newRow("short id over 8 bytes") << "shortId"
                                               << "6ba85179e30d4fc2aa" << hy2Only << vlessOut + "short_id";
        QTest::newRow("short id in capitals") << "shortId"
                                              << "6BA85179E30D4FC2" << both << "";
        QTest::newRow("vless port 0") << "port"
                                      << "0" << hy2Only << vlessOut + "port 0 is out of range";
        QTest::newRow("vless port 65536") << "port"
                                          << "65536" << hy2Only << vlessOut + "port 65536 is out of range";
        QTest::newRow("unknown fingerprint")
            << "fingerprint"
            << "chrome_120" << hy2Only << vlessOut + "fingerprint \"chrome_120\" is unknown";
        QTest::newRow("empty fingerprint means chrome") << "fingerprint"
                                                        << "" << both << "";
        QTest::newRow("another chrome") << "fingerprint"
                                        << "chrome_pq" << both << "";
        QTest::newRow("unknown flow") << "flow"
                                      << "xtls-rprx-direct" << hy2Only << vlessOut + "flow";
        QTest::newRow("no flow") << "flow"
                                 << "" << both << "";
        QTest::newRow("hysteria2 port 70000")
            << "hy2Port"
            << "70000" << vlessOnly << "Hysteria2 server left out: port 70000 is out of range";
    }
    void refusedValuesLeaveTheServerOut()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QStringList, outbounds);
        QFETCH(QString, warning);

        VpnProfile profile = fixtureProfile();
        if (field == QLatin1String("publicKey"))
            profile.publicKey = value;
        else if (field == QLatin1String("shortId"))
            profile.shortId = value;
        else if (field == QLatin1String("port"))
            profile.port = value.toInt();
        else if (field == QLatin1String("fingerprint"))
            profile.fingerprint = value;
        else if (field == QLatin1String("flow"))
            profile.flow = value;
        else
            profile.hysteria2->port = value.toInt();

        const Json config = buildClientConfig(profile, kApiPort, kSecret, false, kMixedPort, false);
        QStringList types;
        for (const Json &outbound : config["outbounds"])
            types << QString::fromStdString(outbound["type"].get<std::string>());
        QCOMPARE(types, outbounds + QStringList{"direct"});
        QVERIFY(config["outbounds"][0]["tag"] == "proxy");
        // The rule sets come through whichever server is left.
        const std::string detour = outbounds.size() == 3 ? "proxy-vless" : "proxy";
        for (const Json &set : config["route"]["rule_set"])
            QVERIFY(set["download_detour"] == detour);

        const QStringList warnings = server_checks::warnings(profile);
        QVERIFY(server_checks::anyUsable(profile));
        if (warning.isEmpty()) {
            QVERIFY(warnings.isEmpty());
            return;
        }
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(QStringLiteral("profile \"Tokyo 1\": ")) &&
                     warnings.first().contains(warning),
                 qPrintable(warnings.first()));
    }

    void noUsableServer()
    {
        VpnProfile profile = fixtureProfile();
        profile.publicKey = QStringLiteral("not-a-key");
        profile.hysteria2->port = 0;
        QVERIFY(!server_checks::anyUsable(profile));
        QCOMPARE(server_checks::warnings(profile).size(), 2);
        profile.hysteria2.reset();
        QVERIFY(!server_checks::anyUsable(profile));
        QCOMPARE(server_checks::warnings(profile).size(), 1);
    }

    void tunLeavesOutTheProxyPort()
    {
        const Json config = buildClientConfig(fixtureProfile(), kApiPort, kSecret, false, kMixedPort, true);
        const std::string text = config.dump();
        QVERIFY(text.find(std::to_string(kMixedPort)) == std::string::npos);
        QVERIFY(config["experimental"]["clash_api"]["external_controller"] == "127.0.0.1:54321");
    }

    void globalKeepsEmptyLists()
    {
        const Json config = buildClientConfig(fixtureProfile(), kApiPort, kSecret, true, kMixedPort, false);
        QVERIFY(config["dns"]["rules"].is_array() && config["dns"]["rules"].empty());
        QVERIFY(config["route"]["rule_set"].is_array() && config["route"]["rule_set"].empty());
        QCOMPARE(config["route"]["rules"].size(), 3u);
    }

    // The engine applies the first rule that matches. IP rules see only addresses, so names a
    // proxy client hands over are looked up after the forced and China-site rules and before
    // the private and China IP rules; Global looks nothing up.
    void routeRuleOrder_data()
    {
        QTest::addColumn<bool>("global");
        QTest::addColumn<bool>("tun");
        QTest::addColumn<QStringList>("rules");
        const QStringList smart{
            "sniff",   "hijack-dns",        "private -> direct", "forced -> proxy", "geosite-cn -> direct",
            "resolve", "private -> direct", "geoip-cn -> direct"};
        const QStringList global{"sniff", "hijack-dns", "private -> direct"};
        QTest::newRow("smart, proxy only") << false << false << smart;
        QTest::newRow("smart, whole pc") << false << true << smart;
        QTest::newRow("global, proxy only") << true << false << global;
        QTest::newRow("global, whole pc") << true << true << global;
    }
    void routeRuleOrder()
    {
        QFETCH(bool, global);
        QFETCH(bool, tun);
        const Json config = buildClientConfig(fixtureProfile(), kApiPort, kSecret, global, kMixedPort, tun);
        QStringList rules;
        for (const Json &rule : config["route"]["rules"]) {
            QString match;
            if (rule.contains("ip_is_private"))
                match = QStringLiteral("private");
            else if (rule.contains("domain_suffix"))
                match = QStringLiteral("forced");
            else if (rule.contains("rule_set"))
                for (const Json &set : rule["rule_set"])
                    match += QString::fromStdString(set.get<std::string>());
            if (rule.contains("outbound"))
                rules << match + QStringLiteral(" -> ") +
                             QString::fromStdString(rule["outbound"].get<std::string>());
            else
                rules << QString::fromStdString(rule["action"].get<std::string>());
        }
        QTEST(rules, "rules");
        // The resolve rule names no server: the DNS rules choose, so only China-list names go
        // to the Chinese resolver.
        for (const Json &rule : config["route"]["rules"])
            QVERIFY(!(rule.value("action", "") == "resolve" && rule.contains("server")));
        if (!global) {
            QCOMPARE(config["route"]["rules"][3]["domain_suffix"].size(), 20u);
            QVERIFY(config["dns"]["rules"][0]["domain_suffix"] ==
                    config["route"]["rules"][3]["domain_suffix"]);
        }
    }
};

QTEST_GUILESS_MAIN(TestClientConfig)
#include "tst_client_config.moc"
