/*
 * Turns JSON into record objects and compares a one-line text form of the result with an expected
 * line. The function read is the meeting point: it takes a record name and a JSON value, runs the
 * matching fromJson, and returns either the fields or an "error: " line when FormatError is
 * thrown. The table of readers and the robustness test both go through it, while timestamps,
 * number cutting and locally made server entries are checked by direct calls. Functions ending in
 * _data fill the table that Qt Test feeds row by row to the slot of the same name.
 */
#include "models/device_info.h"
#include "models/json_errors.h"
#include "models/json_number.h"
#include "models/order_info.h"
#include "models/plan_info.h"
#include "models/record_fields.h"
#include "models/server_entry.h"
#include "models/share_info.h"
#include "models/user_info.h"

#include <QtTest>

using Json = nlohmann::ordered_json;

namespace {

// A missing value shows as "-", while a present but empty text shows as nothing, so the two stay
// distinct in an expected line.
QString opt(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("-"));
}

QString opt(const std::optional<int> &value)
{
    // The test is on the optional, not on the number, so a stored 0 prints as "0" and not as "-".
    return value ? QString::number(*value) : QStringLiteral("-");
}

// Instants with a zone are shown in UTC; local ones are marked so, independent of the machine's zone.
QString opt(const std::optional<QDateTime> &value)
{
    if (!value)
        return QStringLiteral("-");
    // A local time keeps its own clock digits. Converting it to UTC would shift them by the
    // machine's offset, and the expected lines would then hold in one time zone only.
    if (value->timeSpec() == Qt::LocalTime)
        return QStringLiteral("local ") + value->toString(Qt::ISODateWithMs);
    // ISODateWithMs writes three digits of milliseconds and a closing Z for UTC, so equal instants
    // give equal text whatever offset they came with.
    return value->toUTC().toString(Qt::ISODateWithMs);
}

// One line that shows every kept field of the record read from json, or the reader's failure.
QString read(const QString &record, const Json &json)
{
    // Only FormatError becomes a line of text. Another exception passes through to the calling
    // test, which is how a reader that fails in the wrong way gets noticed.
    try {
        if (record == u"ServerEntry") {
            const auto e = ServerEntry::fromJson(json);
            // The last three texts go in through one arg call, which replaces their markers in a
            // single pass, so a percent sign and digit inside an address is not filled again. A
            // bool given to arg prints as 0 or 1.
            return QStringLiteral("id=%1 locked=%2 address=%3 port=%4 key=%5")
                .arg(e.id ? QString::number(*e.id) : QStringLiteral("-"))
                .arg(e.locked)
                .arg(opt(e.address), opt(e.port), e.key());
        }
        if (record == u"UserInfo") {
            const auto u = UserInfo::fromJson(json);
            return QStringLiteral("email=%1 plan=%2 vip=%3 active=%4 expires=%5")
                .arg(u.email, u.plan)
                .arg(u.isVip())
                .arg(u.active)
                .arg(opt(u.expiresAt));
        }
        if (record == u"PlanInfo") {
            const auto p = PlanInfo::fromJson(json);
            return QStringLiteral("id=%1 days=%2 price=%3 popular=%4")
                .arg(p.id)
                .arg(p.days)
                .arg(p.priceCents)
                .arg(p.popular);
        }
        if (record == u"OrderInfo") {
            const auto o = OrderInfo::fromJson(json);
            return QStringLiteral("id=%1 amount=%2 method=%3 note=%4 status=%5 paid=%6 claimed=%7")
                .arg(o.id)
                .arg(o.amountCents)
                .arg(o.method, o.note, o.status)
                .arg(o.paid())
                .arg(o.claimed);
        }
        if (record == u"DeviceInfo") {
            const auto d = DeviceInfo::fromJson(json);
            return QStringLiteral("id=%1 name=%2 lastSeen=%3 current=%4")
                .arg(d.id, d.name, opt(d.lastSeen))
                .arg(d.current);
        }
        if (record == u"ShareInfo") {
            const auto s = ShareInfo::fromJson(json);
            return QStringLiteral("link=%1 qr=%2").arg(s.link, s.qr);
        }
    } catch (const FormatError &e) {
        // The message starts with the record's name, as in "error: ServerEntry: ...", and the
        // tests compare that prefix too.
        return QStringLiteral("error: ") + QString::fromStdString(e.what());
    }
    // This text does not start with "error", so a misspelt name gets past the valid-object check
    // in anyValueUnderAnyKey but fails the one after it, which wants "error: " and the name.
    return QStringLiteral("unknown record");
}

// These names must match the branches in read and validObject; a new record has to be added in all
// three places.
const QStringList kRecords{"ServerEntry", "UserInfo", "PlanInfo", "OrderInfo", "DeviceInfo", "ShareInfo"};

// A valid object of each record; the robustness test replaces one key at a time.
Json validObject(const QString &record)
{
    // The robustness test walks the keys of the object returned here, so optional keys are spelled
    // out as well. A key left out would not be varied.
    if (record == u"ServerEntry")
        return Json::parse(
            R"({"id":1,"name":"A","country":"JP","tier":"free","locked":true,"address":"h","port":1})");
    if (record == u"UserInfo")
        return Json::parse(R"({"email":"e","plan":"vip","expiresAt":"2030-01-01T00:00:00Z","active":true})");
    if (record == u"PlanInfo")
        return Json::parse(R"({"id":"month","days":30,"priceCents":2500,"popular":true})");
    // The two literals join into one JSON text: the first ends with the comma that the second
    // one's key needs.
    if (record == u"OrderInfo")
        return Json::parse(
            R"({"id":1,"plan":"month","amountCents":2500,"method":"alipay","note":"N","status":"paid",)"
            R"("claimedAt":"2030-01-01T00:00:00Z"})");
    if (record == u"DeviceInfo")
        return Json::parse(
            R"({"id":"d","name":"n","signedInAt":"2030-01-01T00:00:00Z","lastSeen":null,"current":true})");
    // The last case has no test of the name, so a record without its own branch above would get
    // ShareInfo's object.
    return Json::parse(R"({"link":"l","config":{},"qr":"q"})");
}

} // namespace

// Qt Test runs the private slots as tests. A slot with a _data partner runs once per row, the
// others once.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void readers_data();
    void readers();
    void anyValueUnderAnyKey();
    void localServerEntry();
    void timestamps_data();
    void timestamps();
    void numberCutting_data();
    void numberCutting();
};

void TestRecords::readers_data()
{
    // The column names must equal the names in QFETCH, and the row helper must stream its values
    // in this same order.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");

    // Decoding as UTF-8 matters for rows with characters outside ASCII, such as the middle dot in
    // the device name.
    const auto row = [](const char *name, const char *record, const char *json, const char *expected) {
        QTest::newRow(name) << QString::fromUtf8(record) << QString::fromUtf8(json)
                            << QString::fromUtf8(expected);
    };

    row("server minimal", "ServerEntry", R"({"id":1,"name":"A"})",
        "id=1 locked=0 address=- port=- key=remote:1");
    // Fractions are dropped, not rounded: 7.9 becomes id 7, and the key is built from the cut
    // number, hence remote:7.
    row("server full, numbers cut", "ServerEntry",
        R"({"id":7.9,"name":"A","country":"JP","tier":"premium","locked":true,"address":"h.example","port":443.0})",
        "id=7 locked=1 address=h.example port=443 key=remote:7");
    // For optional keys null means the same as absent, and the unknown key "extra" is ignored.
    row("server nulls take defaults", "ServerEntry",
        R"({"id":2,"name":"A","country":null,"locked":null,"address":null,"port":null,"extra":[1]})",
        "id=2 locked=0 address=- port=- key=remote:2");
    row("server without id", "ServerEntry", R"({"name":"A"})", R"(error: ServerEntry: "id" is missing)");
    row("server id as text", "ServerEntry", R"({"id":"1","name":"A"})",
        R"(error: ServerEntry: "id" must be a number)");
    row("server without name", "ServerEntry", R"({"id":1})", R"(error: ServerEntry: "name" is missing)");
    // The country does not appear in the printed line, yet its type is still checked.
    row("server country not text", "ServerEntry", R"({"id":1,"name":"A","country":5})",
        R"(error: ServerEntry: "country" must be text)");
    row("server port as text", "ServerEntry", R"({"id":1,"name":"A","port":"443"})",
        R"(error: ServerEntry: "port" must be a number)");
    // A number too big for a port gets its own message, apart from the one for a value that is not
    // a number.
    row("server port too large", "ServerEntry", R"({"id":1,"name":"A","port":1e300})",
        R"(error: ServerEntry: "port" is out of range)");
    row("server locked as text", "ServerEntry", R"({"id":1,"name":"A","locked":"yes"})",
        R"(error: ServerEntry: "locked" must be true or false)");
    row("server not an object", "ServerEntry", R"([1])", "error: ServerEntry: not a JSON object");

    row("user minimal", "UserInfo", R"({"email":"e@x.cn"})",
        "email=e@x.cn plan=free vip=0 active=0 expires=-");
    row("user plan null", "UserInfo", R"({"email":"e","plan":null,"active":true})",
        "email=e plan=free vip=0 active=1 expires=-");
    // 03:04:05 at +08:00 is eight hours ahead of UTC, so the expected instant is 19:04:05 on the
    // day before.
    row("user vip with offset", "UserInfo",
        R"({"email":"e","plan":"vip","active":true,"expiresAt":"2030-01-02T03:04:05+08:00"})",
        "email=e plan=vip vip=1 active=1 expires=2030-01-01T19:04:05.000Z");
    row("user expiry null", "UserInfo", R"({"email":"e","expiresAt":null})",
        "email=e plan=free vip=0 active=0 expires=-");
    row("user expiry not a time", "UserInfo", R"({"email":"e","expiresAt":"soon"})",
        R"(error: UserInfo: "expiresAt" is not an ISO-8601 time)");
    // A number is not taken as seconds since an epoch; it is refused for its type before any time
    // is parsed.
    row("user expiry a number", "UserInfo", R"({"email":"e","expiresAt":1700000000})",
        R"(error: UserInfo: "expiresAt" must be text)");
    row("user without email", "UserInfo", R"({"plan":"vip"})", R"(error: UserInfo: "email" is missing)");
    row("user active as text", "UserInfo", R"({"email":"e","active":"true"})",
        R"(error: UserInfo: "active" must be true or false)");

    // The price is cut to whole cents, 6600.99 to 6600, so it does not round up to 6601.
    row("plan full", "PlanInfo", R"({"id":"quarter","days":90,"priceCents":6600.99,"popular":true})",
        "id=quarter days=90 price=6600 popular=1");
    row("plan not popular by default", "PlanInfo", R"({"id":"month","days":30.5,"priceCents":2500})",
        "id=month days=30 price=2500 popular=0");
    row("plan without price", "PlanInfo", R"({"id":"month","days":30})",
        R"(error: PlanInfo: "priceCents" is missing)");
    row("plan id a number", "PlanInfo", R"({"id":1,"days":30,"priceCents":1})",
        R"(error: PlanInfo: "id" must be text)");

    row("order open", "OrderInfo",
        R"({"id":3,"plan":"year","amountCents":24000,"method":"wechat","note":"T7K2","status":"pending"})",
        "id=3 amount=24000 method=wechat note=T7K2 status=pending paid=0 claimed=0");
    row("order claimedAt null", "OrderInfo",
        R"({"id":3,"plan":"year","amountCents":24000,"method":"wechat","note":"N","status":"pending","claimedAt":null})",
        "id=3 amount=24000 method=wechat note=N status=pending paid=0 claimed=0");
    // Being claimed depends on claimedAt holding something other than null, not on its type or
    // truth: false gives claimed=1, while null in the row before gives 0.
    row("order claimedAt any value", "OrderInfo",
        R"({"id":3,"plan":"year","amountCents":1,"method":"alipay","note":"N","status":"paid","claimedAt":false})",
        "id=3 amount=1 method=alipay note=N status=paid paid=1 claimed=1");
    // The plan is required although the printed line leaves it out.
    row("order without plan", "OrderInfo", R"({"id":3,"amountCents":1,"method":"m","note":"N","status":"s"})",
        R"(error: OrderInfo: "plan" is missing)");
    row("order without note", "OrderInfo", R"({"id":3,"plan":"p","amountCents":1,"method":"m","status":"s"})",
        R"(error: OrderInfo: "note" is missing)");

    // Half a second, written as .5, must come out as 500 milliseconds and not 5.
    row("device full", "DeviceInfo",
        R"({"id":"a1","name":"Windows · pc","signedInAt":"2024-05-01T10:00:00Z","lastSeen":"2024-05-02T10:00:00.5Z","current":true})",
        "id=a1 name=Windows · pc lastSeen=2024-05-02T10:00:00.500Z current=1");
    row("device minimal", "DeviceInfo", R"({"id":"a1","name":"n","signedInAt":"2024-05-01T10:00:00Z"})",
        "id=a1 name=n lastSeen=- current=0");
    // signedInAt is not printed, but it must be present and be a real time; the next row is
    // refused for month 13.
    row("device without signedInAt", "DeviceInfo", R"({"id":"a1","name":"n"})",
        R"(error: DeviceInfo: "signedInAt" is missing)");
    row("device bad signedInAt", "DeviceInfo",
        R"({"id":"a1","name":"n","signedInAt":"2024-13-01T00:00:00Z"})",
        R"(error: DeviceInfo: "signedInAt" is not an ISO-8601 time)");
    row("device id a number", "DeviceInfo", R"({"id":1,"name":"n","signedInAt":"2024-05-01T10:00:00Z"})",
        R"(error: DeviceInfo: "id" must be text)");

    row("share", "ShareInfo", R"({"link":"vless://x","config":{"a":1},"qr":"data:image/png;base64,AA=="})",
        "link=vless://x qr=data:image/png;base64,AA==");
    // The config is not printed either, so its check shows only through this failure.
    row("share config not object", "ShareInfo", R"({"link":"l","config":"c","qr":"q"})",
        R"(error: ShareInfo: "config" must be an object)");
    row("share without qr", "ShareInfo", R"({"link":"l","config":{}})",
        R"(error: ShareInfo: "qr" is missing)");
}

void TestRecords::readers()
{
    QFETCH(QString, record);
    QFETCH(QString, json);
    QFETCH(QString, expected);
    // The row's JSON is parsed before read is entered, so a typing mistake in a row throws here
    // and is not shown as a reader's error line.
    QCOMPARE(read(record, Json::parse(json.toStdString())), expected);
}

// Whatever a backend sends, a reader gives a record or a FormatError: never a crash or another failure.
void TestRecords::anyValueUnderAnyKey()
{
    // Besides each JSON type, the list has numbers that strain conversion. 1e308 is finite but far
    // outside any integer type, where an unchecked cast is undefined behaviour, and
    // 18446744073709551615 fits only an unsigned 64-bit integer. The date has the right shape but
    // names a day that does not exist.
    const QList<Json> values{nullptr,
                             true,
                             0,
                             -1,
                             2.5,
                             -1e308,
                             1e308,
                             18446744073709551615ull,
                             "",
                             "x",
                             "2024-02-30T00:00:00Z",
                             Json::array(),
                             Json::object(),
                             Json::parse("[{}]")};
    for (const QString &record : kRecords) {
        const Json valid = validObject(record);
        // The starting object must be readable. Otherwise each variation could fail on the same
        // unrelated key and the loops below would prove little.
        QVERIFY2(!read(record, valid).startsWith(u"error"), qPrintable(record));
        for (const QList<Json> tops{Json(nullptr), Json(1), Json("s"), Json::array()}; const Json &top : tops)
            QVERIFY(read(record, top).startsWith(QStringLiteral("error: ") + record));
        for (const auto &item : valid.items()) {
            for (const Json &value : values) {
                // A fresh copy for each value keeps the trials apart, so just one key differs from
                // the valid object.
                Json changed = valid;
                changed[item.key()] = value;
                // The result is dropped because a record and a FormatError are both acceptable;
                // what matters is that nothing else is thrown.
                read(record, changed); // must return
                // With the key gone, the second read tries the missing case as well as the wrong
                // value.
                changed.erase(item.key());
                read(record, changed);
            }
        }
    }
}

void TestRecords::localServerEntry()
{
    VpnProfile profile;
    profile.server = QStringLiteral("1.2.3.4");
    profile.port = 8443;
    profile.uuid = QStringLiteral("u-1");
    const ServerEntry entry = ServerEntry::local(profile);
    // A local entry has no id, so its key is made from address, port and uuid instead of the
    // remote: form.
    QCOMPARE(entry.id, std::nullopt);
    QVERIFY(!entry.locked);
    QCOMPARE(entry.address, QStringLiteral("1.2.3.4"));
    QCOMPARE(entry.port, 8443);
    QCOMPARE(entry.profile, profile);
    QCOMPARE(entry.key(), QStringLiteral("local:1.2.3.4:8443:u-1"));

    // A percent sign and digit in the address (an IPv6 zone index) is text, not a place for the port.
    profile.server = QStringLiteral("fe80::1%2");
    // If the parts were filled in by chained arg calls, the port would replace the %2 inside the
    // address and give fe80::18443.
    QCOMPARE(ServerEntry::local(profile).key(), QStringLiteral("local:fe80::1%2:8443:u-1"));
}

void TestRecords::timestamps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("utc") << "2024-05-01T10:00:00Z"
                         << "2024-05-01T10:00:00.000Z";
    // The offset is subtracted, and here it is negative: 10:00 plus 5:30 is 15:30 UTC.
    QTest::newRow("offset") << "2024-05-01T10:00:00-05:30"
                            << "2024-05-01T15:30:00.000Z";
    QTest::newRow("compact offset") << "2024-05-01T10:00:00+0800"
                                    << "2024-05-01T02:00:00.000Z";
    QTest::newRow("hour offset") << "2024-05-01T10:00:00+08"
                                 << "2024-05-01T02:00:00.000Z";
    QTest::newRow("microseconds") << "2024-05-01T10:00:00.123456Z"
                                  << "2024-05-01T10:00:00.123Z";
    QTest::newRow("space separator") << "2024-05-01 10:00:00Z"
                                     << "2024-05-01T10:00:00.000Z";
    // Without a zone the time stays local, and opt's "local " prefix lets the row hold in whatever
    // zone the machine uses.
    QTest::newRow("no zone is local") << "2024-05-01T10:00:00"
                                      << "local 2024-05-01T10:00:00.000";
    QTest::newRow("date only is local midnight") << "2024-05-01"
                                                 << "local 2024-05-01T00:00:00.000";
    QTest::newRow("garbage") << "2024-05-01Tnoon"
                             << "-";
    // An impossible day is refused, not rolled over into March. The "-" is how opt shows the empty
    // result.
    QTest::newRow("bad day") << "2024-02-30T00:00:00Z"
                             << "-";
    QTest::newRow("empty") << ""
                           << "-";
}

void TestRecords::timestamps()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(opt(record_fields::parseTimestamp(text)), expected);
}

void TestRecords::numberCutting_data()
{
    using json_number::Range;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // As the rows below show, a default Range accepts the whole span of qint64, both ends
    // included.
    const Range any;
    const Range smallInt{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Range>("range");
    // An empty optional means the number was refused, which keeps a refusal distinct from a result
    // of 0.
    QTest::addColumn<std::optional<qint64>>("expected");

    QTest::newRow("fraction dropped") << "1.9"_qba << any << std::optional<qint64>(1);
    QTest::newRow("toward zero") << "-1.9"_qba << any << std::optional<qint64>(-1);
    // This value must be handled as an integer: as a double it would round up to
    // 9223372036854775808, one past the limit.
    QTest::newRow("largest") << "9223372036854775807"_qba << any << std::optional<qint64>(kMax);
    QTest::newRow("smallest") << "-9223372036854775808"_qba << any << std::optional<qint64>(kMin);
    QTest::newRow("beyond 64 bits refused") << "9223372036854775808"_qba << any << std::optional<qint64>();
    // As a double, 9.3e18 lies above the limit of about 9.22e18, so the check has to come before
    // the cast to 64 bits.
    QTest::newRow("huge fraction refused") << "9.3e18"_qba << any << std::optional<qint64>();
    QTest::newRow("below range refused") << "-9.3e18"_qba << any << std::optional<qint64>();
    QTest::newRow("beyond int refused") << "2147483648"_qba << smallInt << std::optional<qint64>();
    // The range applies to the number after cutting: -2147483648.5 lies below the smallest int,
    // but dropping the fraction gives exactly that int, so it is accepted.
    QTest::newRow("int range edge") << "-2147483648.5"_qba << smallInt
                                    << std::optional<qint64>(std::numeric_limits<int>::min());
    QTest::newRow("text refused") << R"("5")"_qba << any << std::optional<qint64>();
    // With kByteCount a number outside the range moves to the nearest end instead of being
    // refused: too large gives kMax, and -5 gives 0.
    QTest::newRow("byte count clamped high")
        << "18446744073709551615"_qba << json_number::kByteCount << std::optional<qint64>(kMax);
    QTest::newRow("byte count fraction clamped high")
        << "1e300"_qba << json_number::kByteCount << std::optional<qint64>(kMax);
    QTest::newRow("byte count clamped low")
        << "-5"_qba << json_number::kByteCount << std::optional<qint64>(0);
}

void TestRecords::numberCutting()
{
    QFETCH(QByteArray, json);
    QFETCH(json_number::Range, range);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(json_number::cut(Json::parse(json.toStdString()), range), expected);
}

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
