#include "engine_config.h"

#include "config_decode.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

using namespace config_decode;

namespace {

void readLog(const QJsonObject &root, EngineConfig &config)
{
    // A missing section leaves the defaults of EngineConfig untouched.
    if (!root.contains(QStringLiteral("log")))
        return;
    const QJsonObject log =
        objectAt(root.value(QStringLiteral("log")), QStringLiteral("log"), {engine_schema::keys::log});
    // The order carries meaning: the position in this list becomes config.logLevel, so "trace"
    // gives 0, "warn" 3 and "panic" 6. engine_log numbers its levels the same way, and the two
    // orders have to stay alike.
    static const QStringList levels{QStringLiteral("trace"), QStringLiteral("debug"), QStringLiteral("info"),
                                    QStringLiteral("warn"),  QStringLiteral("error"), QStringLiteral("fatal"),
                                    QStringLiteral("panic")};
    if (log.contains(QStringLiteral("level"))) {
        QString level = text(log, "level");
        // The list holds one spelling per level, so the longer word is folded into "warn" first;
        // without this "warning" would be refused as unknown.
        if (level == QLatin1String("warning"))
            level = QStringLiteral("warn");
        // Tested before indexOf below, which gives -1 for a word that is not in the list. The
        // message quotes the level as it was written.
        if (!levels.contains(level))
            fail(QStringLiteral("log.level"), QStringLiteral("unknown log level: ") + text(log, "level"));
        config.logLevel = int(levels.indexOf(level));
    } else {
        config.logLevel = 2; // the engine's default is "info"
    }
    // An absent key yields an undefined value and toBool turns that into false, so both switches
    // are off unless the section sets them.
    config.logTimestamp = log.value(QStringLiteral("timestamp")).toBool();
    config.logDisabled = log.value(QStringLiteral("disabled")).toBool();
}

// Checks the tls object of an outbound and stores none of it; a bad part shows only as a decode
// error under the path given in where.
void readTls(const QJsonValue &value, const QString &where)
{
    const QJsonObject tls = objectAt(value, where, {engine_schema::keys::tls});
    if (tls.contains(QStringLiteral("utls"))) {
        // Which fingerprints it knows is checked when the outbound is created (start_checks).
        objectAt(tls.value(QStringLiteral("utls")), at(where, QStringLiteral("utls")),
                 {"enabled fingerprint"});
    }
    if (tls.contains(QStringLiteral("reality")))
        objectAt(tls.value(QStringLiteral("reality")), at(where, QStringLiteral("reality")),
                 {"enabled public_key short_id"});
    const QString pinsWhere = at(where, QStringLiteral("certificate_public_key_sha256"));
    const QJsonValue pins = tls.value(QStringLiteral("certificate_public_key_sha256"));
    // Pins are optional, so leaving here is success. A check added after the loop would be skipped
    // for an outbound without pins.
    if (pins.isUndefined())
        return;
    // A list of byte strings: standard base64 with its padding, each the 32 bytes of a SHA-256.
    for (const QString &pin : textsAt(pins, pinsWhere)) {
        // The strict option makes a character outside the base64 alphabet an error. By default Qt
        // skips such characters, and a damaged pin could still decode.
        const auto decoded =
            QByteArray::fromBase64Encoding(pin.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Qt also accepts base64 with its padding left off, so the length is tested too. The 32
        // bytes of a hash take 44 characters with one '=' at the end; the same pin without it has
        // 43, and 43 % 4 is 3, so it is refused.
        if (!decoded || pin.size() % 4 != 0)
            fail(pinsWhere, QStringLiteral("illegal base64 data"));
        // "AAAA" passes both tests above but decodes to 3 bytes, so it is reported here with
        // length 3.
        if (decoded.decoded.size() != 32)
            fail(pinsWhere,
                 QStringLiteral("invalid public key sha256 length: %1").arg(decoded.decoded.size()));
    }
}

// Records in refs the tags of the servers, the servers that rules and final name, the outbounds
// that a detour names and the rule sets that rules use. No value of this section reaches the
// EngineConfig.
void readDns(const QJsonObject &root, References &refs)
{
    if (!root.contains(QStringLiteral("dns")))
        return;
    const QString where = QStringLiteral("dns");
    const QJsonObject dns = objectAt(root.value(where), where, {engine_schema::keys::dns});
    const QJsonArray servers =
        arrayAt(dns.value(QStringLiteral("servers")), at(where, QStringLiteral("servers")));
    for (qsizetype i = 0; i < servers.size(); ++i) {
        const QString here = at(at(where, QStringLiteral("servers")), i);
        // The type is read from the raw value first, because the keys allowed for a server depend
        // on it. toObject gives an empty object for a value that is not one, so such an entry ends
        // in the last branch as an unknown type.
        const QString type = servers.at(i).toObject().value(QStringLiteral("type")).toString();
        QJsonObject server;
        if (type == QLatin1String("udp") || type == QLatin1String("tcp"))
            server = objectAt(servers.at(i), here, {"type tag", engine_schema::keys::dialer});
        else if (type == QLatin1String("https") || type == QLatin1String("h3"))
            server = objectAt(servers.at(i), here,
                              {"type tag tls path method headers", engine_schema::keys::dialer});
        else if (type == QLatin1String("tls") || type == QLatin1String("quic"))
            server = objectAt(servers.at(i), here, {"type tag tls", engine_schema::keys::dialer});
        // The other types include/registry.go registers; they name no remote server.
        else if (type == QLatin1String("local"))
            server = objectAt(servers.at(i), here, {"type tag prefer_go", engine_schema::keys::dialer});
        else if (type == QLatin1String("hosts"))
            server = objectAt(servers.at(i), here, {"type tag path predefined"});
        else if (type == QLatin1String("fakeip"))
            server = objectAt(servers.at(i), here, {"type tag inet4_range inet6_range"});
        else if (type == QLatin1String("dhcp"))
            server = objectAt(servers.at(i), here, {"type tag interface", engine_schema::keys::dialer});
        else if (type == QLatin1String("resolved") || type == QLatin1String("tailscale"))
            server = objectAt(servers.at(i), here, {"type tag service endpoint accept_default_resolvers"});
        else
            fail(here, QStringLiteral("unknown DNS server type: ") + type);
        // An address is required only of these types; a "local" or "fakeip" server passes without
        // one.
        static const QStringList remote{QStringLiteral("udp"), QStringLiteral("tcp"), QStringLiteral("https"),
                                        QStringLiteral("h3"),  QStringLiteral("tls"), QStringLiteral("quic")};
        if (remote.contains(type) && !server.contains(QStringLiteral("server")))
            fail(here, QStringLiteral("missing server address"));
        refs.dnsServers.insert(text(server, "tag"));
        // The outbounds are read after this section, so the name cannot be looked up yet. It is
        // stored with its place for danglingReference.
        if (server.contains(QStringLiteral("detour")))
            refs.usedOutbounds.append({at(here, QStringLiteral("detour")), text(server, "detour")});
    }
    const QJsonArray rules = arrayAt(dns.value(QStringLiteral("rules")), at(where, QStringLiteral("rules")));
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const QString here = at(at(where, QStringLiteral("rules")), i);
        // option/rule_action.go: the actions a DNS rule may take, each with its own keys.
        const QString action = rules.at(i).toObject().value(QStringLiteral("action")).toString();
        // An absent action means the same as "route". The flag decides which keys are allowed and,
        // further down, whether a server is required.
        const bool routes = action.isEmpty() || action == QLatin1String("route");
        const char *actionKeys = nullptr;
        if (routes)
            actionKeys = engine_schema::keys::resolve;
        else if (action == QLatin1String("route-options"))
            actionKeys = "disable_cache rewrite_ttl client_subnet";
        else if (action == QLatin1String("reject"))
            actionKeys = "method no_drop";
        else if (action == QLatin1String("predefined"))
            actionKeys = "rcode answer ns extra";
        else
            fail(here, QStringLiteral("unknown DNS rule action: ") + action);
        // A rule may hold the matching keys and those of its own action, so a "reject" rule may
        // carry method but not rcode.
        const QJsonObject rule = objectAt(rules.at(i), here, {engine_schema::keys::dnsRule, actionKeys});
        // A problem found for the start goes to dnsRouterProblem, which load looks at only when
        // the decode is over. For the first rule the prefix is "initialize dns router: parse dns
        // rule[0]".
        check(start_checks::Kind::DnsRule, action, rule, here, &refs.dnsRouterProblem,
              QStringLiteral("initialize dns router: parse dns rule[%1]").arg(i));
        if (rule.contains(QStringLiteral("rule_set"))) {
            for (const QString &tag :
                 textsAt(rule.value(QStringLiteral("rule_set")), at(here, QStringLiteral("rule_set"))))
                refs.usedRuleSets.append({here, tag});
        }
        // The other actions name no server, so they stop here; otherwise a "reject" rule would
        // fail for lacking one.
        if (!routes)
            continue;
        if (!rule.contains(QStringLiteral("server")))
            fail(here, QStringLiteral("missing server"));
        refs.usedDnsServers.append({here, text(rule, "server")});
    }
    if (dns.contains(QStringLiteral("final")))
        refs.usedDnsServers.append({at(where, QStringLiteral("final")), text(dns, "final")});
    oneOf(dns, "strategy", where, domainStrategies(), QStringLiteral("unknown domain strategy"));
}

// Checks each entry but keeps one of each type: with several mixed inbounds the fields of the last
// one stay in config, and likewise the tag of the last tun inbound.
void readInbounds(const QJsonObject &root, EngineConfig &config, References &refs)
{
    const QJsonArray inbounds = arrayAt(root.value(QStringLiteral("inbounds")), QStringLiteral("inbounds"));
    for (qsizetype i = 0; i < inbounds.size(); ++i) {
        const QString where = at(QStringLiteral("inbounds"), i);
        const QString type = inbounds.at(i).toObject().value(QStringLiteral("type")).toString();
        if (type == QLatin1String("mixed")) {
            const QJsonObject in = objectAt(inbounds.at(i), where, {engine_schema::keys::mixed});
            check(start_checks::Kind::Inbound, type, in, where, &refs.inboundProblem,
                  QStringLiteral("initialize inbound[%1]").arg(i));
            // Giving the optional a value, even an empty text, is what marks the mixed proxy as
            // present.
            config.mixedListen = text(in, "listen");
            config.mixedPort = portAt(in, "listen_port", where);
            config.mixedTag = text(in, "tag");
        } else if (type == QLatin1String("tun")) {
            const QJsonObject in = objectAt(inbounds.at(i), where, {engine_schema::keys::tun});
            check(start_checks::Kind::Inbound, type, in, where, &refs.inboundProblem,
                  QStringLiteral("initialize inbound[%1]").arg(i));
            oneOf(in, "stack", where,
                  {QStringLiteral("system"), QStringLiteral("gvisor"), QStringLiteral("mixed")},
                  QStringLiteral("unknown stack"));
            // Tests the shape only, with one alternative per address family: four groups of
            // digits, a slash and a length of one or two digits, or a text with a colon somewhere
            // before the slash. An address without a prefix length matches neither.
            static const QRegularExpression prefix(
                QStringLiteral(R"(^\d{1,3}(\.\d{1,3}){3}/\d{1,2}$|:.*/\d+$)"));
            for (const QString &address :
                 textsAt(in.value(QStringLiteral("address")), at(where, QStringLiteral("address")))) {
                if (!prefix.match(address).hasMatch())
                    fail(at(where, QStringLiteral("address")),
                         QStringLiteral("netip.ParsePrefix(\"%1\"): bad prefix").arg(address));
            }
            config.tunTag = text(in, "tag");
        } else {
            fail(where, QStringLiteral("unknown inbound type: ") + type);
        }
    }
}

// Checks each outbound by its type and then files it under its tag. Trouble leaves by three ways:
// a decode error stops the reading, a problem with creating the outbound goes to
// refs.outboundProblem, and a failure to start goes to config.startFailure.
void readOutbounds(const QJsonObject &root, EngineConfig &config, References &refs)
{
    const QJsonArray outbounds =
        arrayAt(root.value(QStringLiteral("outbounds")), QStringLiteral("outbounds"));
    for (qsizetype i = 0; i < outbounds.size(); ++i) {
        const QString where = at(QStringLiteral("outbounds"), i);
        const QString type = outbounds.at(i).toObject().value(QStringLiteral("type")).toString();
        QJsonObject out;
        if (type == QLatin1String("vless")) {
            // The server address and port are not in the vless list; they are accepted through the
            // dialer keys. The same holds for hysteria2.
            out = objectAt(outbounds.at(i), where,
                           {"type tag", engine_schema::keys::dialer, engine_schema::keys::vless});
        } else if (type == QLatin1String("hysteria2")) {
            out = objectAt(outbounds.at(i), where,
                           {"type tag", engine_schema::keys::dialer, engine_schema::keys::hysteria2});
            if (out.contains(QStringLiteral("obfs"))) {
                objectAt(out.value(QStringLiteral("obfs")), at(where, QStringLiteral("obfs")),
                         {"type password"});
            }
        } else if (type == QLatin1String("urltest")) {
            out = objectAt(outbounds.at(i), where, {engine_schema::keys::urltest});
            const QStringList members =
                textsAt(out.value(QStringLiteral("outbounds")), at(where, QStringLiteral("outbounds")));
            if (members.isEmpty())
                fail(where, QStringLiteral("missing tags"));
            // A group may stand before its members in the file, so their tags are noted now and
            // looked up once all outbounds are known.
            for (const QString &member : members)
                refs.usedOutbounds.append({at(where, QStringLiteral("outbounds")), member});
            refs.groups.insert(text(out, "tag"), members);
        } else if (type == QLatin1String("direct")) {
            out = objectAt(outbounds.at(i), where,
                           {"type tag", engine_schema::keys::dialer, engine_schema::keys::direct});
        } else if (type == QLatin1String("dns")) {
            // This type gets its own wording from start_checks instead of the unknown-type message
            // below.
            fail(where, start_checks::firstProblem(start_checks::Phase::Decode, start_checks::Kind::Outbound,
                                                   type, QJsonObject()));
        } else {
            fail(where, QStringLiteral("unknown outbound type: ") + type);
        }
        // One test after the branches serves both vless and hysteria2. The key lists of urltest
        // and direct hold no tls.
        if (out.contains(QStringLiteral("tls")))
            readTls(out.value(QStringLiteral("tls")), at(where, QStringLiteral("tls")));
        check(start_checks::Kind::Outbound, type, out, where, &refs.outboundProblem,
              QStringLiteral("initialize outbound[%1]").arg(i));
        // Only the first outbound in file order that cannot start is kept. A vless outbound tagged
        // "a" gives "start outbound/vless[a]: " and the problem. The three texts are filled in by
        // one arg call, so a "%1" inside a tag is not replaced in turn.
        if (config.startFailure.isEmpty()) {
            if (const QString problem = start_checks::firstProblem(start_checks::Phase::Start,
                                                                   start_checks::Kind::Outbound, type, out);
                !problem.isEmpty())
                config.startFailure =
                    QStringLiteral("start outbound/%1[%2]: %3").arg(type, text(out, "tag"), problem);
        }
        // An outbound without a tag is filed under its index, so the third one becomes "2". If an
        // earlier outbound has the explicit tag "2", the two collide and the file is refused.
        const QString tag = out.contains(QStringLiteral("tag")) ? text(out, "tag") : QString::number(i);
        // Thrown directly rather than through fail, so the message has no path in front.
        if (refs.outbounds.contains(tag))
            throw DecodeProblem{QStringLiteral("duplicate outbound/endpoint tag: ") + tag};
        refs.outbounds.insert(tag);
        config.outboundTypes.insert(tag, type);
        // Later outbounds find the field filled. readRoute runs afterwards and overwrites it when
        // route.final is set.
        if (config.finalOutbound.isEmpty())
            config.finalOutbound = tag;
    }
    config.groups = refs.groups;
}

// Reads the rules before the rule sets they name, so names are only collected here. Without a
// route section the first outbound stays the final one and there are no rule sets to fetch.
void readRoute(const QJsonObject &root, EngineConfig &config, References &refs)
{
    if (!root.contains(QStringLiteral("route")))
        return;
    const QString where = QStringLiteral("route");
    const QJsonObject route = objectAt(root.value(where), where, {engine_schema::keys::route});
    const QJsonArray rules =
        arrayAt(route.value(QStringLiteral("rules")), at(where, QStringLiteral("rules")));
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const QString here = at(at(where, QStringLiteral("rules")), i);
        const QString action = rules.at(i).toObject().value(QStringLiteral("action")).toString();
        QJsonObject rule;
        if (action.isEmpty() || action == QLatin1String("route")) {
            // The common rule keys do not include outbound; it is added per action, so a "sniff"
            // rule that carries one is refused.
            rule = objectAt(rules.at(i), here,
                            {engine_schema::keys::rule, "outbound", engine_schema::keys::routeOptions});
            if (!rule.contains(QStringLiteral("outbound")))
                fail(here, QStringLiteral("missing outbound"));
            refs.usedOutbounds.append({here, text(rule, "outbound")});
        } else if (action == QLatin1String("sniff")) {
            rule = objectAt(rules.at(i), here, {engine_schema::keys::rule, "sniffer timeout"});
        } else if (action == QLatin1String("hijack-dns")) {
            rule = objectAt(rules.at(i), here, {engine_schema::keys::rule});
        } else if (action == QLatin1String("resolve")) {
            rule = objectAt(rules.at(i), here, {engine_schema::keys::rule, engine_schema::keys::resolve});
            oneOf(rule, "strategy", here, domainStrategies(), QStringLiteral("unknown domain strategy"));
            // Unlike a DNS rule that routes, this action may leave the server out; only a name
            // that is given has to exist.
            if (rule.contains(QStringLiteral("server")))
                refs.usedDnsServers.append({here, text(rule, "server")});
        } else if (action == QLatin1String("reject")) {
            rule = objectAt(rules.at(i), here, {engine_schema::keys::rule, "method no_drop"});
        } else if (action == QLatin1String("route-options") || action == QLatin1String("direct") ||
                   action == QLatin1String("bypass")) {
            // option/rule_action.go: the other actions a route rule may take.
            rule = objectAt(rules.at(i), here,
                            {engine_schema::keys::rule, "outbound", engine_schema::keys::routeOptions,
                             engine_schema::keys::dialer});
            // Optional for these three actions, while a "route" rule must have it.
            if (rule.contains(QStringLiteral("outbound")))
                refs.usedOutbounds.append({here, text(rule, "outbound")});
        } else {
            fail(here, QStringLiteral("unknown rule action: ") + action);
        }
        // A start problem waits in routerProblem, which load looks at before those of the other
        // sections.
        check(start_checks::Kind::Rule, action, rule, here, &refs.routerProblem,
              QStringLiteral("initialize router: parse rule[%1]").arg(i));
        if (rule.contains(QStringLiteral("rule_set"))) {
            for (const QString &tag :
                 textsAt(rule.value(QStringLiteral("rule_set")), at(here, QStringLiteral("rule_set"))))
                refs.usedRuleSets.append({here, tag});
        }
    }
    const QJsonArray sets =
        arrayAt(route.value(QStringLiteral("rule_set")), at(where, QStringLiteral("rule_set")));
    for (qsizetype i = 0; i < sets.size(); ++i) {
        const QString here = at(at(where, QStringLiteral("rule_set")), i);
        const QJsonObject set =
            objectAt(sets.at(i), here, {"type tag format url download_detour update_interval"});
        if (text(set, "type") != QLatin1String("remote"))
            fail(here, QStringLiteral("unknown rule-set type: ") + text(set, "type"));
        oneOf(set, "format", here, {QStringLiteral("binary"), QStringLiteral("source")},
              QStringLiteral("unknown rule-set format"));
        // Together with the type test above, this gives each entry of remoteRuleSets an address to
        // download from.
        if (text(set, "url").isEmpty())
            fail(here, QStringLiteral("missing url"));
        // Rules and remoteRuleSetTags identify a set by its tag alone, so a second set with the
        // same tag could not be told apart.
        if (refs.ruleSets.contains(text(set, "tag")))
            throw DecodeProblem{QStringLiteral("duplicate rule-set tag: ") + text(set, "tag")};
        refs.ruleSets.insert(text(set, "tag"));
        config.remoteRuleSets.append({text(set, "tag"), text(set, "url"), text(set, "download_detour")});
        if (set.contains(QStringLiteral("download_detour")))
            refs.usedOutbounds.append(
                {at(here, QStringLiteral("download_detour")), text(set, "download_detour")});
    }
    // The name is also recorded as used, so a final that matches no outbound ends in a start
    // problem.
    if (route.contains(QStringLiteral("final"))) {
        refs.usedOutbounds.append({at(where, QStringLiteral("final")), text(route, "final")});
        config.finalOutbound = text(route, "final");
    }
    if (route.contains(QStringLiteral("default_domain_resolver")))
        refs.usedDnsServers.append(
            {at(where, QStringLiteral("default_domain_resolver")), text(route, "default_domain_resolver")});
}

// Does not return early when its section is missing, as the log, dns and route readers do: a
// controller address is required, so the work goes on to the check of host and port.
void readExperimental(const QJsonObject &root, EngineConfig &config)
{
    const QString where = QStringLiteral("experimental");
    const QJsonObject experimental = objectAt(root.value(where), where, {engine_schema::keys::experimental});
    if (experimental.contains(QStringLiteral("cache_file"))) {
        const QJsonObject cache =
            objectAt(experimental.value(QStringLiteral("cache_file")),
                     at(where, QStringLiteral("cache_file")), {engine_schema::keys::cacheFile});
        config.cacheFile = cache.value(QStringLiteral("enabled")).toBool();
        // An empty path keeps the default file name set in EngineConfig.
        if (!text(cache, "path").isEmpty())
            config.cachePath = text(cache, "path");
    }
    const QString clashWhere = at(where, QStringLiteral("clash_api"));
    const QJsonObject clash = objectAt(experimental.value(QStringLiteral("clash_api")), clashWhere,
                                       {engine_schema::keys::clashApi});
    const QString controller = text(clash, "external_controller");
    // The last colon is the separator, so a host that contains colons itself, such as a bracketed
    // IPv6 address, stays whole. In "localhost:9090" the colon is at 9, the host is the 9
    // characters before it and the port is 9090.
    const qsizetype colon = controller.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // The test refuses a text without a colon (-1) as well as one with an empty host (0). In both
    // cases ok stays false and the next check fails.
    const int port = colon > 0 ? controller.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || port < 1 || port > 65535)
        fail(at(clashWhere, QStringLiteral("external_controller")), QStringLiteral("expected host:port"));
    config.controllerHost = controller.left(colon);
    // The range check above has left only 1 to 65535, so the narrowing loses nothing.
    config.controllerPort = quint16(port);
    config.secret = text(clash, "secret");
}

// The first name that points at nothing, in the engine's words.
QString danglingReference(const References &refs)
{
    // The order of the three loops decides what is reported: a rule that names both a missing rule
    // set and a missing outbound is reported for the rule set.
    for (const auto &[where, tag] : refs.usedRuleSets) {
        if (!refs.ruleSets.contains(tag))
            return QStringLiteral("initialize router: %1: rule-set not found: %2").arg(where, tag);
    }
    // Covers detours, group members, rule targets, download detours and route.final alike, since
    // the readers put them all in one list.
    for (const auto &[where, tag] : refs.usedOutbounds) {
        if (!refs.outbounds.contains(tag))
            return QStringLiteral("initialize outbound: %1: outbound not found: %2").arg(where, tag);
    }
    for (const auto &[where, tag] : refs.usedDnsServers) {
        if (!refs.dnsServers.contains(tag))
            return QStringLiteral("initialize DNS: %1: DNS server not found: %2").arg(where, tag);
    }
    // An empty text means that each collected name was found; load hands it on as startProblem.
    return QString();
}

} // namespace

// The tags come in file order and without repeats, since readRoute refuses a second set with the
// same tag.
QStringList EngineConfig::remoteRuleSetTags() const
{
    QStringList tags;
    for (const RemoteRuleSet &set : remoteRuleSets)
        tags.append(set.tag);
    return tags;
}

// Both pointers must be valid. After a decode problem the returned config holds only what was read
// before the error, and startProblem is not written. After a start problem the config is filled
// and decodeProblem is not written, so a caller should pass in empty strings to tell the outcomes
// apart.
EngineConfig EngineConfig::load(const QString &path, QString *decodeProblem, QString *startProblem)
{
    EngineConfig config;
    References refs;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw DecodeProblem{QStringLiteral("open ") + path + QStringLiteral(": ") + file.errorString()};
        QJsonParseError parseError;
        // Qt's JSON parser accepts no comments, so they are taken out of the bytes first.
        const QJsonDocument document =
            QJsonDocument::fromJson(start_checks::withoutComments(file.readAll()), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw DecodeProblem{parseError.errorString()};
        // The root has an empty path, so a message about it can begin with ": "; the handler below
        // cuts those two characters.
        const QJsonObject root = objectAt(document.object(), QString(), {engine_schema::keys::top});
        // For a file whose top level is an array, object() gives an empty object with no unknown
        // key in it, so this test is what catches the wrong type.
        if (!document.isObject())
            throw DecodeProblem{
                QStringLiteral("json: cannot unmarshal into Go value of type option._Options")};
        // The first error ends the reading, so this order decides which one is reported: a bad log
        // level hides a bad outbound.
        readLog(root, config);
        readDns(root, refs);
        readInbounds(root, config, refs);
        readOutbounds(root, config, refs);
        readRoute(root, config, refs);
        readExperimental(root, config);
    } catch (const DecodeProblem &p) {
        *decodeProblem = p.text.startsWith(QLatin1String(": ")) ? p.text.mid(2) : p.text;
        return config;
    }
    // This is not the order in which the sections were read: with both a bad outbound and a bad
    // route rule, the route rule is reported.
    for (const QString &problem :
         {refs.routerProblem, refs.dnsRouterProblem, refs.inboundProblem, refs.outboundProblem}) {
        if (!problem.isEmpty()) {
            *startProblem = problem;
            return config;
        }
    }
    *startProblem = danglingReference(refs);
    return config;
}
