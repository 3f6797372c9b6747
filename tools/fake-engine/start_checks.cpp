/*
 * Holds the refusals as a table of rows, each pairing a phase, a kind of object and a list of
 * types with a function that reads the JSON object and returns an error text or nothing. The
 * lookup walks the table from the top, skips rows that don't match, and returns the first text a
 * row gives, so the order of rows and of the tests inside a row decides which error is reported.
 * Small readers turn absent or wrongly typed fields into empty values, which lets the checks go
 * without presence tests of their own. Stripping comments from the configuration text stands apart
 * from the table and works on raw bytes.
 */
#include "start_checks.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

#include <functional>

namespace start_checks {

namespace {

// An absent key and a value that is not a string both read as an empty string, so the checks treat
// them alike.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// An absent or non-object value becomes an empty object, so lookups can be nested: asking whether
// `enabled` is on in a `tls` that isn't there gives false.
QJsonObject child(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject();
}

// Only a JSON true counts; the string "true" or the number 1 reads as off.
bool on(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toBool();
}

// Go's duration text in nanoseconds; the decode has checked its form already.
double durationNs(const QString &textValue, double fallback)
{
    // The fallback is in nanoseconds too. It lets the urltest check compare a field that is set
    // with one left out: an interval of 45m alone is 2.7e12, above the default 1.8e12 of
    // idle_timeout, and is refused.
    if (textValue.isEmpty())
        return fallback;
    // `ms` has to stand before `m` among the units, or 5ms would match as five minutes. The number
    // may be 1, 1.5, 1. or .5.
    static const QRegularExpression part(QStringLiteral(R"((\d+(?:\.\d*)?|\.\d+)(ns|us|µs|ms|s|m|h|d))"));
    static const QHash<QString, double> unit{{QStringLiteral("ns"), 1},     {QStringLiteral("us"), 1e3},
                                             {QStringLiteral("µs"), 1e3},   {QStringLiteral("ms"), 1e6},
                                             {QStringLiteral("s"), 1e9},    {QStringLiteral("m"), 60e9},
                                             {QStringLiteral("h"), 3600e9}, {QStringLiteral("d"), 86400e9}};
    double total = 0;
    // Each number with its unit is added up, so 1h30m gives 3600e9 + 30 * 60e9 = 5.4e12.
    for (auto it = part.globalMatch(textValue); it.hasNext();) {
        const auto match = it.next();
        total += match.captured(1).toDouble() * unit.value(match.captured(2));
    }
    // The pattern skips the sign, which therefore applies to the whole sum: -1m30s is -90e9, not
    // -60e9 + 30e9.
    return textValue.startsWith(QLatin1Char('-')) ? -total : total;
}

// The TLS client an outbound builds from its `tls` object (common/tls/client.go picks Reality,
// then uTLS, then the standard library).
QString tlsClientProblem(const QJsonObject &tls)
{
    const QJsonObject reality = child(tls, "reality");
    const QJsonObject utls = child(tls, "utls");
    const bool realityOn = on(reality, "enabled");
    // common/tls/reality_client.go
    if (realityOn && !on(utls, "enabled"))
        return QStringLiteral("uTLS is required by reality client");
    if (on(utls, "enabled") || realityOn) {
        // common/tls/utls_client.go, uTLSClientHelloID
        static const QStringList fingerprints{
            QString(),
            QStringLiteral("chrome"),
            QStringLiteral("chrome_psk"),
            QStringLiteral("chrome_psk_shuffle"),
            QStringLiteral("chrome_padding_psk_shuffle"),
            QStringLiteral("chrome_pq"),
            QStringLiteral("chrome_pq_psk"),
            QStringLiteral("firefox"),
            QStringLiteral("edge"),
            QStringLiteral("safari"),
            QStringLiteral("360"),
            QStringLiteral("qq"),
            QStringLiteral("ios"),
            QStringLiteral("android"),
            QStringLiteral("random"),
            QStringLiteral("randomized"),
        };
        // The list holds an empty string, so a missing fingerprint passes. The comparison is
        // case-sensitive: "Chrome" is refused.
        if (!fingerprints.contains(text(utls, "fingerprint")))
            return QStringLiteral("unknown uTLS fingerprint: ") + text(utls, "fingerprint");
    }
    // common/tls/utls_client.go, common/tls/std_client.go
    if (text(tls, "server_name").isEmpty() && !on(tls, "insecure"))
        return QStringLiteral("missing server_name or insecure=true");
    // What follows concerns Reality's own keys, so a plain TLS or uTLS client is done here.
    if (!realityOn)
        return QString();
    if (on(tls, "disable_sni"))
        return QStringLiteral("disable_sni is unsupported in reality");
    // common/tls/reality_client.go: raw URL-safe base64 of 32 bytes, and hex into 8 bytes.
    const QString key = text(reality, "public_key");
    // The padding sign = is outside this set as well, so a padded key is refused at the position
    // of its first =.
    static const QRegularExpression notRawUrl(QStringLiteral("[^A-Za-z0-9_-]"));
    const qsizetype badAt = key.indexOf(notRawUrl);
    // Four characters carry three bytes, and a single one left over has just 6 bits, too few for a
    // byte. A key of 45 valid characters is thus reported at byte 44, its last.
    if (badAt >= 0 || key.size() % 4 == 1)
        return QStringLiteral("decode public_key: illegal base64 data at input byte %1")
            .arg(badAt >= 0 ? badAt : key.size() - 1);
    // Each character carries 6 bits and the division drops the spare ones: 43 characters give 258
    // / 8 = 32 bytes, 42 give 31 and 44 give 33. An empty key gets past the decoding test and is
    // refused here.
    if (key.size() * 6 / 8 != 32)
        return QStringLiteral("invalid public_key");
    // The short id may be left out: an empty one passes the three tests below.
    const QString shortId = text(reality, "short_id");
    static const QRegularExpression notHex(QStringLiteral("[^0-9A-Fa-f]"));
    // A bad character is reported before an odd length, so "abz" names the z. The code point is
    // padded to four hex digits: g appears as U+0067.
    if (const qsizetype at = shortId.indexOf(notHex); at >= 0)
        return QStringLiteral("decode short_id: encoding/hex: invalid byte: U+%1 '%2'")
            .arg(QString::number(shortId.at(at).unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')),
                 QString(shortId.at(at)));
    if (shortId.size() % 2 != 0)
        return QStringLiteral("decode short_id: encoding/hex: odd length hex string");
    // The engine decodes into 8 bytes without a length check first and crashes on more; the
    // stand-in refuses them with the message the check after it would give.
    if (shortId.size() > 16)
        return QStringLiteral("invalid short_id");
    return QString();
}

// Route and DNS rules alike: the GeoIP and Geosite databases and an old spelling are gone.
QString removedRuleFields(const QJsonObject &o)
{
    // For the database fields mere presence is enough, whatever the value;
    // rule_set_ipcidr_match_source below is refused only when true.
    if (o.contains(QStringLiteral("geosite")))
        return QStringLiteral(
            "geosite database is deprecated in sing-box 1.8.0 and removed in sing-box 1.12.0");
    if (o.contains(QStringLiteral("geoip")) || o.contains(QStringLiteral("source_geoip")))
        return QStringLiteral(
            "geoip database is deprecated in sing-box 1.8.0 and removed in sing-box 1.12.0");
    return on(o, "rule_set_ipcidr_match_source")
               ? QStringLiteral(
                     "rule_set_ipcidr_match_source is deprecated in sing-box 1.10.0 and removed in "
                     "sing-box 1.11.0")
               : QString();
}

// One row of the table. Its `check` receives the object alone, because phase, kind and type have
// been matched before it is called.
struct Rule
{
    Phase phase;
    Kind kind;
    const char *types; // the types or actions it applies to, separated by spaces
    const char *source;
    std::function<QString(const QJsonObject &)> check;
};

// The table is built on the first call and shared by later ones. A new row for a phase, kind and
// type that already has one must be placed with care, as the earlier row's text wins.
const QList<Rule> &rules()
{
    static const QList<Rule> table{
        {Phase::Decode, Kind::Outbound, "dns", "option/outbound.go",
         [](const QJsonObject &) {
             // The type itself is what is refused, so the object's fields are not looked at.
             return QStringLiteral(
                 "dns outbound is deprecated in sing-box 1.11.0 and removed in sing-box 1.13.0, "
                 "use rule actions instead");
         }},
        {Phase::Decode, Kind::Outbound, "direct", "option/direct.go",
         [](const QJsonObject &o) {
             // An absent port reads as 0, so an explicit override_port of 0 counts as not set.
             return !text(o, "override_address").isEmpty() ||
                            o.value(QStringLiteral("override_port")).toInt() != 0
                        ? QStringLiteral(
                              "destination override fields in direct outbound are deprecated in "
                              "sing-box 1.11.0 and removed in sing-box 1.13.0, use route options instead")
                        : QString();
         }},
        {Phase::Decode, Kind::Inbound, "mixed tun", "option/inbound.go (badoption.Addr)",
         [](const QJsonObject &o) {
             // A missing `listen` is fine, but one that is present must be a literal IP address: a
             // host name, an empty string or a non-string value gives a null address and is
             // refused.
             const QJsonValue listen = o.value(QStringLiteral("listen"));
             return !listen.isUndefined() && QHostAddress(listen.toString()).isNull()
                        ? QStringLiteral("listen: ParseAddr(\"%1\"): unable to parse IP")
                              .arg(listen.toString())
                        : QString();
         }},
        {Phase::Create, Kind::Inbound, "tun", "protocol/tun/inbound.go",
         [](const QJsonObject &o) {
             for (const char *legacy :
                  {"inet4_address", "inet6_address", "inet4_route_address", "inet6_route_address",
                   "inet4_route_exclude_address", "inet6_route_exclude_address"}) {
                 if (o.contains(QLatin1String(legacy)))
                     return QStringLiteral("legacy tun address fields are deprecated in sing-box 1.10.0 and "
                                           "removed in sing-box 1.12.0");
             }
             return on(o, "gso")
                        ? QStringLiteral("GSO option in tun is deprecated in sing-box 1.11.0 and removed "
                                         "in sing-box 1.12.0")
                        : QString();
         }},
        {Phase::Create, Kind::Outbound, "hysteria2", "protocol/hysteria2/outbound.go",
         [](const QJsonObject &o) {
             // TLS is mandatory here, and its problems are reported before those of `obfs`.
             if (!on(child(o, "tls"), "enabled"))
                 return QStringLiteral("TLS required");
             if (const QString tls = tlsClientProblem(child(o, "tls")); !tls.isEmpty())
                 return tls;
             // The key's presence switches these checks on, so even an empty `obfs` object needs a
             // password. A missing password is reported before an unknown type.
             if (!o.contains(QStringLiteral("obfs")))
                 return QString();
             const QJsonObject obfs = child(o, "obfs");
             if (text(obfs, "password").isEmpty())
                 return QStringLiteral("missing obfs password");
             return text(obfs, "type") != QLatin1String("salamander")
                        ? QStringLiteral("unknown obfs type: ") + text(obfs, "type")
                        : QString();
         }},
        {Phase::Create, Kind::Outbound, "vless", "protocol/vless/outbound.go",
         [](const QJsonObject &o) {
             // Unlike hysteria2, this type may go without TLS; the client is checked only when TLS
             // is enabled.
             if (o.contains(QStringLiteral("tls")) && on(child(o, "tls"), "enabled"))
                 if (const QString tls = tlsClientProblem(child(o, "tls")); !tls.isEmpty())
                     return tls;
             // sing-vmess vless/client.go, NewClient
             const QString flow = text(o, "flow");
             return flow.isEmpty() || flow == QLatin1String("xtls-rprx-vision")
                        ? QString()
                        : QStringLiteral("unsupported flow: ") + flow;
         }},
        {Phase::Create, Kind::Outbound, "urltest", "protocol/group/urltest.go",
         [](const QJsonObject &o) {
             // An absent list, a value that is not an array and an empty array all end in this
             // error.
             return o.value(QStringLiteral("outbounds")).toArray().isEmpty() ? QStringLiteral("missing tags")
                                                                             : QString();
         }},
        {Phase::Start, Kind::Outbound, "urltest", "protocol/group/urltest.go",
         [](const QJsonObject &o) {
             // Defaults: interval 3m, idle_timeout 30m.
             return durationNs(text(o, "interval"), 180e9) > durationNs(text(o, "idle_timeout"), 1800e9)
                        ? QStringLiteral("interval must be less or equal than idle_timeout")
                        : QString();
         }},
        {Phase::Create, Kind::Rule, "", "route/rule/rule_default.go", removedRuleFields},
        {Phase::Create, Kind::DnsRule, "", "route/rule/rule_dns.go", removedRuleFields},
    };
    return table;
}

} // namespace

QString firstProblem(Phase phase, Kind kind, const QString &type, const QJsonObject &object)
{
    for (const Rule &rule : rules()) {
        if (rule.phase != phase || rule.kind != kind)
            continue;
        const QString types = QString::fromLatin1(rule.types);
        // A row with no types applies to whatever type is passed, as the route and DNS rule rows
        // do. Otherwise the list is split so that whole names are compared: "mixed tun" matches
        // mixed or tun, but not a part of either.
        if (!types.isEmpty() && !types.split(QLatin1Char(' ')).contains(type))
            continue;
        if (const QString problem = rule.check(object); !problem.isEmpty())
            return problem;
    }
    return QString();
}

// Walks the text once, one state per byte. Newlines inside comments are kept, so line numbers in
// later parse errors still fit the original text.
QByteArray withoutComments(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    enum { content, quoted, quotedEscape, lineComment, blockComment } state = content;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // The zero byte stands for the end of the text, so a final / has no partner and is copied
        // as content.
        const char next = i + 1 < text.size() ? text.at(i + 1) : '\0';
        switch (state) {
        case content:
            if (c == '"') {
                state = quoted;
                out.append(c);
            } else if (c == '#' || (c == '/' && next == '/')) {
                state = lineComment;
            } else if (c == '/' && next == '*') {
                state = blockComment;
                ++i;
            } else {
                out.append(c);
            }
            break;
        case quoted:
            out.append(c);
            // The byte after a backslash is copied unexamined, so an escaped quote doesn't end the
            // string and comment signs within it stay text.
            state = c == '\\' ? quotedEscape : c == '"' ? content : quoted;
            break;
        case quotedEscape:
            out.append(c);
            state = quoted;
            break;
        case lineComment:
            if (c == '\n') {
                out.append(c);
                state = content;
            }
            break;
        case blockComment:
            if (c == '\n')
                out.append(c);
            else if (c == '*' && next == '/') {
                state = content;
                ++i;
            }
            break;
        }
    }
    return out;
}

} // namespace start_checks
