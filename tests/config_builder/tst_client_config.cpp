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

    void forcedListComesBeforeChinaRules()
    {
        const Json config = buildClientConfig(fixtureProfile(), kApiPort, kSecret, false, kMixedPort, false);
        const Json &rules = config["route"]["rules"];
        QVERIFY(rules[3]["outbound"] == "proxy");
        QCOMPARE(rules[3]["domain_suffix"].size(), 20u);
        QVERIFY(rules[4]["outbound"] == "direct");
        QVERIFY(config["dns"]["rules"][0]["domain_suffix"] == rules[3]["domain_suffix"]);
    }
};

QTEST_GUILESS_MAIN(TestClientConfig)
#include "tst_client_config.moc"
