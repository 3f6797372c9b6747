#include "models/json_errors.h"
#include "models/vpn_profile.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// The six required keys, with the port as text the way some backends send it.
Json minimalProfile()
{
    return Json::parse(R"({"server": "hk.example.net", "port": "8443", "uuid": "u-1", "sni": "sni.example",
                           "public_key": "pk", "short_id": "ab"})");
}

Json with(Json object, const std::string &key, Json value)
{
    object[key] = std::move(value);
    return object;
}

Json without(Json object, const std::string &key)
{
    object.erase(key);
    return object;
}

} // namespace

class TestVpnProfile : public QObject
{
    Q_OBJECT

private slots:
    void defaultsForOptionalKeys()
    {
        const VpnProfile profile = VpnProfile::fromJson(minimalProfile());
        QCOMPARE(profile.name, QStringLiteral("Server"));
        QCOMPARE(profile.server, QStringLiteral("hk.example.net"));
        QCOMPARE(profile.port, 8443);
        QCOMPARE(profile.flow, QStringLiteral("xtls-rprx-vision"));
        QCOMPARE(profile.fingerprint, QStringLiteral("chrome"));
        QVERIFY(!profile.hysteria2);
    }

    void readsValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("flow");

        QTest::newRow("port as number")
            << QByteArray(R"({"port": 443})") << "Server" << 443 << "xtls-rprx-vision";
        QTest::newRow("port as text")
            << QByteArray(R"({"port": "443"})") << "Server" << 443 << "xtls-rprx-vision";
        QTest::newRow("null optionals take defaults")
            << QByteArray(R"({"name": null, "flow": null, "fingerprint": null})") << "Server" << 8443
            << "xtls-rprx-vision";
        QTest::newRow("empty texts stay empty")
            << QByteArray(R"({"name": "", "flow": ""})") << "" << 8443 << "";
        QTest::newRow("unknown keys ignored") << QByteArray(R"({"protocol": "trojan", "extra": [1]})")
                                              << "Server" << 8443 << "xtls-rprx-vision";
    }
    void readsValues()
    {
        QFETCH(QByteArray, json);
        Json object = minimalProfile();
        object.update(Json::parse(json.toStdString()));
        const VpnProfile profile = VpnProfile::fromJson(object);
        QTEST(profile.name, "name");
        QTEST(profile.port, "port");
        QTEST(profile.flow, "flow");
    }

    void missingKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");

        for (const char *key : {"server", "port", "uuid", "sni", "public_key", "short_id"}) {
            const QString message = QStringLiteral("profile is missing \"%1\"").arg(QLatin1String(key));
            QTest::addRow("%s absent", key)
                << QByteArray::fromStdString(without(minimalProfile(), key).dump()) << message;
            QTest::addRow("%s null", key)
                << QByteArray::fromStdString(with(minimalProfile(), key, nullptr).dump()) << message;
            QTest::addRow("%s empty", key)
                << QByteArray::fromStdString(with(minimalProfile(), key, "").dump()) << message;
        }
        QTest::newRow("earlier key wins")
            << QByteArray::fromStdString(without(without(minimalProfile(), "uuid"), "server").dump())
            << "profile is missing \"server\"";
    }
    void missingKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        try {
            VpnProfile::fromJson(Json::parse(json.toStdString()));
            QFAIL("no error raised");
        } catch (const FormatError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    void rejectsBadValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("typeError");

        QTest::newRow("port not an integer") << QByteArray(R"({"port": "https"})") << false;
        QTest::newRow("port fractional") << QByteArray(R"({"port": 443.5})") << false;
        QTest::newRow("port too large") << QByteArray(R"({"port": 99999999999})") << false;
        QTest::newRow("name a number") << QByteArray(R"({"name": 7})") << true;
        QTest::newRow("flow a list") << QByteArray(R"({"flow": ["x"]})") << true;
        QTest::newRow("fingerprint a bool") << QByteArray(R"({"fingerprint": false})") << true;
        QTest::newRow("hysteria2 empty object") << QByteArray(R"({"hysteria2": {}})") << false;
        QTest::newRow("hysteria2 port not an integer")
            << QByteArray(R"({"hysteria2": {"port": "x"}})") << false;
    }
    void rejectsBadValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, typeError);
        Json object = minimalProfile();
        object.update(Json::parse(json.toStdString()));
        if (typeError)
            QVERIFY_THROWS_EXCEPTION(TypeError, VpnProfile::fromJson(object));
        else
            QVERIFY_THROWS_EXCEPTION(FormatError, VpnProfile::fromJson(object));
    }

    void anyJsonValueFailsCleanly_data()
    {
        QTest::addColumn<QByteArray>("json");
        for (const char *text : {"null", "true", "0", "\"server\"", "[]", "[{\"server\": \"x\"}]", "{}"})
            QTest::newRow(text) << QByteArray(text);
    }
    void anyJsonValueFailsCleanly()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(FormatError, VpnProfile::fromJson(Json::parse(json.toStdString())));
    }

    void hysteria2OnlyForObjects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("present");
        QTest::newRow("text") << QByteArray(R"({"hysteria2": "on"})") << false;
        QTest::newRow("null") << QByteArray(R"({"hysteria2": null})") << false;
        QTest::newRow("list") << QByteArray(R"({"hysteria2": [{"port": 1}]})") << false;
        QTest::newRow("object")
            << QByteArray(
                   R"({"hysteria2": {"port": "8443", "cert_sha256": "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg="}})")
            << true;
    }
    void hysteria2OnlyForObjects()
    {
        QFETCH(QByteArray, json);
        Json object = minimalProfile();
        object.update(Json::parse(json.toStdString()));
        const VpnProfile profile = VpnProfile::fromJson(object);
        QTEST(profile.hysteria2.has_value(), "present");
        if (profile.hysteria2) {
            QCOMPARE(profile.hysteria2->port, 8443);
            QCOMPARE(profile.hysteria2->obfsPassword, QString());
        }
    }

    // The engine reads the pin as base64 of 32 bytes; hex is converted, anything else leaves
    // Hysteria2 out and keeps VLESS.
    void certificatePin_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("written"); // empty: Hysteria2 left out

        const QString base64 = QStringLiteral("n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=");
        QTest::newRow("hex") << "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08" << base64;
        QTest::newRow("hex upper case")
            << "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08" << base64;
        QTest::newRow("base64 padded") << base64 << base64;
        QTest::newRow("base64 unpadded") << base64.chopped(1) << base64;
        QTest::newRow("hex too short") << "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a"
                                       << "";
        QTest::newRow("hex with a non-digit")
            << "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a0g"
            << "";
        QTest::newRow("base64 of 31 bytes") << "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="
                                            << "";
        QTest::newRow("base64 of 33 bytes") << "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                                            << "";
        QTest::newRow("url-safe alphabet") << "n4bQgYhMfWWaL-qgxVrQFaO_TxsrC4Is0V1sFbDwCgg="
                                           << "";
        QTest::newRow("inner space") << "n4bQgYhMfWWaL+qgxVrQFaO/Txsr C4Is0V1sFbDwCgg"
                                     << "";
        QTest::newRow("garbage") << "not a pin"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void certificatePin()
    {
        QFETCH(QString, pin);
        QFETCH(QString, written);
        Json object = minimalProfile();
        object["hysteria2"] =
            Json{{"port", 8443}, {"obfs_password", "o"}, {"cert_sha256", pin.toStdString()}};
        const VpnProfile profile = VpnProfile::fromJson(object);
        QCOMPARE(profile.server, QStringLiteral("hk.example.net"));
        QCOMPARE(profile.hysteria2.has_value(), !written.isEmpty());
        if (profile.hysteria2)
            QCOMPARE(profile.hysteria2->certSha256, written);
    }

    void roundTripAndKeyOrder()
    {
        Json object = minimalProfile();
        object["name"] = "Tokyo 1";
        object["hysteria2"] = Json::parse(
            R"({"cert_sha256": "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=", "port": 8443, "obfs_password": "o"})");
        const VpnProfile profile = VpnProfile::fromJson(object);

        const Json written = profile.toJson();
        QCOMPARE(QString::fromStdString(written.dump()),
                 QStringLiteral(R"({"name":"Tokyo 1","protocol":"vless-reality","server":"hk.example.net",)"
                                R"("port":8443,"uuid":"u-1","flow":"xtls-rprx-vision","sni":"sni.example",)"
                                R"("public_key":"pk","short_id":"ab","fingerprint":"chrome",)"
                                R"("hysteria2":{"port":8443,"obfs_password":"o",)"
                                R"("cert_sha256":"n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg="}})"));
        QCOMPARE(VpnProfile::fromJson(written), profile);

        VpnProfile plain = profile;
        plain.hysteria2.reset();
        QVERIFY(!plain.toJson().contains("hysteria2"));
        QCOMPARE(VpnProfile::fromJson(plain.toJson()), plain);
    }
};

QTEST_GUILESS_MAIN(TestVpnProfile)
#include "tst_vpn_profile.moc"
