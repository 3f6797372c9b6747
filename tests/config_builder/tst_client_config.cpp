#include "config_builder/client_config.h"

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
