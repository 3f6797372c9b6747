#include "config_builder/client_config.h"

#include "config_builder/server_checks.h"

using Json = nlohmann::ordered_json;

namespace client_config {

// TikTok's international service and the CDN/API domains its apps use: the China lists
// contain some of them, so they must be matched first.
const char *const kForcedVpnDomains[20] = {
    "tiktok.com",       "tiktokv.com",      "tiktokv.us",      "tiktokw.us",      "tiktokcdn.com",
    "tiktokcdn-us.com", "tiktokcdn-eu.com", "tiktokd.net",     "tiktokd.org",     "tik-tokapi.com",
    "ttwstatic.com",    "ttlivecdn.com",    "byteoversea.com", "byteoversea.net", "ibytedtos.com",
    "ibyteimg.com",     "ipstatp.com",      "muscdn.com",      "musical.ly",      "bytedapm.com",
};
const char *const kGeositeCnUrl =
    "https://raw.githubusercontent.com/SagerNet/sing-geosite/rule-set/geosite-cn.srs";
const char *const kGeoipCnUrl = "https://raw.githubusercontent.com/SagerNet/sing-geoip/rule-set/geoip-cn.srs";
const char *const kUrlTestProbe = "https://cp.cloudflare.com/generate_204";

} // namespace client_config

namespace {

Json forcedVpnDomains()
{
    Json list = Json::array();
    for (const char *domain : client_config::kForcedVpnDomains)
        list.push_back(domain);
    return list;
}

Json vlessOutbound(const VpnProfile &profile, const char *tag)
{
    Json utls;
    utls["enabled"] = true;
    utls["fingerprint"] = profile.fingerprint.toStdString();

    Json reality;
    reality["enabled"] = true;
    reality["public_key"] = profile.publicKey.toStdString();
    reality["short_id"] = profile.shortId.toStdString();

    Json tls;
    tls["enabled"] = true;
    tls["server_name"] = profile.sni.toStdString();
    tls["utls"] = utls;
    tls["reality"] = reality;

    Json out;
    out["type"] = "vless";
    out["tag"] = tag;
    out["server"] = profile.server.toStdString();
    out["server_port"] = profile.port;
    out["uuid"] = profile.uuid.toStdString();
    out["flow"] = profile.flow.toStdString();
    out["tls"] = tls;
    return out;
}

Json hysteria2Outbound(const VpnProfile &profile, const Hysteria2 &hy2, const char *tag)
{
    Json tls;
    tls["enabled"] = true;
    tls["server_name"] = profile.sni.toStdString();
    tls["alpn"] = Json::array({"h3"});
    tls["certificate_public_key_sha256"] = Json::array({hy2.certSha256.toStdString()});

    Json out;
    out["type"] = "hysteria2";
    out["tag"] = tag;
    out["server"] = profile.server.toStdString();
    out["server_port"] = hy2.port;
    out["password"] = profile.uuid.toStdString(); // the VLESS user id doubles as the password
    out["up_mbps"] = 10;
    out["down_mbps"] = 30;
    // A server without obfuscation has no password for it, and the engine refuses an `obfs`
    // with an empty one (the whole configuration, not just this outbound).
    if (!hy2.obfsPassword.isEmpty()) {
        Json obfs;
        obfs["type"] = "salamander";
        obfs["password"] = hy2.obfsPassword.toStdString();
        out["obfs"] = obfs;
    }
    out["tls"] = tls;
    return out;
}

Json dnsSection(bool global)
{
    Json remote;
    remote["type"] = "https";
    remote["tag"] = "remote";
    remote["server"] = "1.1.1.1";
    remote["detour"] = "proxy";

    Json local;
    local["type"] = "udp";
    local["tag"] = "local";
    local["server"] = "223.5.5.5";

    Json rules = Json::array();
    if (!global) {
        Json forced;
        forced["domain_suffix"] = forcedVpnDomains();
        forced["server"] = "remote";
        Json china;
        china["rule_set"] = "geosite-cn";
        china["server"] = "local";
        rules.push_back(forced);
        rules.push_back(china);
    }

    Json dns;
    dns["servers"] = Json::array({remote, local});
    dns["rules"] = rules;
    dns["final"] = "remote";
    dns["strategy"] = "ipv4_only";
    return dns;
}

Json inbound(bool tun, int mixedPort)
{
    Json in;
    if (tun) {
        in["type"] = "tun";
        in["tag"] = "tun-in";
        in["interface_name"] = "TarnVPN";
        in["address"] = Json::array({"172.19.0.1/30"});
        in["mtu"] = 9000;
        in["auto_route"] = true;
        in["strict_route"] = true;
        in["stack"] = "mixed";
    } else {
        in["type"] = "mixed";
        in["tag"] = "mixed-in";
        in["listen"] = "127.0.0.1";
        in["listen_port"] = mixedPort;
    }
    return in;
}

Json remoteRuleSet(const char *tag, const char *url, const char *detour)
{
    Json set;
    set["type"] = "remote";
    set["tag"] = tag;
    set["format"] = "binary";
    set["url"] = url;
    set["download_detour"] = detour;
    return set;
}

Json routeSection(bool global, const char *downloadDetour)
{
    Json sniff;
    sniff["action"] = "sniff";
    Json dns;
    dns["protocol"] = "dns";
    dns["action"] = "hijack-dns";
    Json priv;
    priv["ip_is_private"] = true;
    priv["outbound"] = "direct";

    Json rules = Json::array({sniff, dns, priv});
    Json ruleSets = Json::array();
    if (!global) {
        Json forced;
        forced["domain_suffix"] = forcedVpnDomains();
        forced["outbound"] = "proxy";
        Json chinaSites;
        chinaSites["rule_set"] = Json::array({"geosite-cn"});
        chinaSites["outbound"] = "direct";
        // IP rules see only IP destinations, and a proxy client hands over names: without an
        // address a Chinese server never matches the China IP list and a local-network name
        // never counts as private. Names that are neither forced nor Chinese sites are looked up
        // here, by the DNS rules (so over the tunnel, never in the clear to a Chinese resolver).
        // The lookup replaces the name: a connection that goes on through the tunnel is dialled
        // to the resolved IPv4 address, and the server sees the address, not the name (TLS still
        // carries the name in its SNI). The cost: one DNS-over-HTTPS round trip through the
        // tunnel per new name (then cached), and a name with only IPv6 addresses, or a lookup
        // that fails, fails that connection. IP destinations (all of them under TUN, which
        // answers DNS itself) are not looked up at all.
        Json resolve;
        resolve["action"] = "resolve";
        Json chinaAddresses;
        chinaAddresses["rule_set"] = Json::array({"geoip-cn"});
        chinaAddresses["outbound"] = "direct";
        rules.push_back(forced);
        rules.push_back(chinaSites);
        rules.push_back(resolve);
        rules.push_back(priv);
        rules.push_back(chinaAddresses);
        ruleSets.push_back(remoteRuleSet("geosite-cn", client_config::kGeositeCnUrl, downloadDetour));
        ruleSets.push_back(remoteRuleSet("geoip-cn", client_config::kGeoipCnUrl, downloadDetour));
    }

    Json route;
    route["rules"] = rules;
    route["rule_set"] = ruleSets;
    route["final"] = "proxy";
    route["auto_detect_interface"] = true;
    route["find_process"] = false;
    route["default_domain_resolver"] = "local";
    return route;
}

Json experimentalSection(int apiPort, const QString &secret)
{
    Json cache;
    cache["enabled"] = true;
    Json clash;
    clash["external_controller"] = "127.0.0.1:" + std::to_string(apiPort);
    clash["secret"] = secret.toStdString();

    Json experimental;
    experimental["cache_file"] = cache;
    experimental["clash_api"] = clash;
    return experimental;
}

} // namespace

Json _proxyOutbounds(const VpnProfile &profile)
{
    // A server the engine would refuse is left out; the caller reports it (server_checks).
    const bool vless = !server_checks::vlessProblem(profile);
    const bool hy2 = profile.hysteria2 && !server_checks::hysteria2Problem(profile);
    if (!hy2)
        return Json::array({vlessOutbound(profile, "proxy")});
    if (!vless)
        return Json::array({hysteria2Outbound(profile, *profile.hysteria2, "proxy")});

    Json urltest;
    urltest["type"] = "urltest";
    urltest["tag"] = "proxy";
    // Until its first probe ends, which the engine starts only once it is up, the group hands
    // every connection to its first member (protocol/group/urltest.go, Select without history),
    // and where UDP is blocked a Hysteria2 member there means a dead link for up to 15 s. VLESS
    // runs over TCP, which gets through wherever the server can be reached at all.
    urltest["outbounds"] = Json::array({"proxy-vless", "proxy-hy2"});
    urltest["url"] = client_config::kUrlTestProbe;
    urltest["interval"] = "3m";
    urltest["tolerance"] = 300;
    return Json::array({urltest, hysteria2Outbound(profile, *profile.hysteria2, "proxy-hy2"),
                        vlessOutbound(profile, "proxy-vless")});
}

const char *_ruleSetDetour(const VpnProfile &profile)
{
    // The rule sets are fetched while the engine starts, before the group has probed anything;
    // a failed first fetch with an empty cache ends the engine. Over TCP they arrive where UDP
    // is blocked.
    const bool group = profile.hysteria2 && !server_checks::vlessProblem(profile) &&
                       !server_checks::hysteria2Problem(profile);
    return group ? "proxy-vless" : "proxy";
}

Json buildClientConfig(const VpnProfile &profile, int apiPort, const QString &secret, bool global,
                       int mixedPort, bool tun)
{
    Json log;
    log["level"] = "warn";
    log["timestamp"] = true;

    Json direct;
    direct["type"] = "direct";
    direct["tag"] = "direct";
    Json outbounds = _proxyOutbounds(profile);
    outbounds.push_back(direct);

    Json config;
    config["log"] = log;
    config["dns"] = dnsSection(global);
    config["inbounds"] = Json::array({inbound(tun, mixedPort)});
    config["outbounds"] = outbounds;
    config["route"] = routeSection(global, _ruleSetDetour(profile));
    config["experimental"] = experimentalSection(apiPort, secret);
    return config;
}
