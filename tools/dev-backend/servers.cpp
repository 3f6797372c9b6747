// The server list, connection profiles, share links and the subscription feed.

#include "http_util.h"
#include "qr_png.h"
#include "routes.h"

#include <QHttpServer>
#include <QUrl>
#include <QUuid>

using namespace http_util;
using Method = QHttpServerRequest::Method;

namespace {

// One row of the fixed server table. The id is the number clients put in the URL and is also added
// to the port bases in profileJson, so it must be unique and below 100: an id of 101 would get
// port 44401, already the hysteria2 port of id 1.
struct Server
{
    int id;
    const char *name;
    const char *country;
    bool premium;
    bool probeable; // has an address and port for the latency probe
    bool hysteria2;
};

// Probeable servers point the latency probe at this backend, so probes succeed offline.
const Server kServers[] = {
    {1, "Tokyo", "JP", false, true, true},      {2, "Hong Kong", "HK", false, true, false},
    {3, "Singapore", "SG", true, true, true},   {4, "Los Angeles", "US", true, true, false},
    {5, "Frankfurt", "DE", true, false, false}, {6, "Seoul", "KR", false, false, false},
};

// The pointer leads into the static table and stays valid for the whole run. An unknown id gives
// null, which refuse turns into a 404.
const Server *serverById(int id)
{
    for (const Server &server : kServers) {
        if (server.id == id)
            return &server;
    }
    return nullptr;
}

// Looks at the plan alone, not at the expiry date, so code that hands out a profile must ask
// store.active as well. Server 3 is locked for the plan free and open for vip.
bool lockedFor(const Server &server, const Account &account)
{
    return server.premium && account.plan != u"vip";
}

// A version 5 UUID is a hash of the namespace and the subscription token, so an account gets the
// same id on every call without storing it. A new token or another namespace gives a new id.
QString userUuid(const Account &account)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("{6f1c2a8e-93b4-4f0e-9a51-2d7c3e8b5a10}"));
    return QUuid::createUuidV5(space, account.subscriptionToken).toString(QUuid::WithoutBraces);
}

// The share link, the share configuration and the feed read these keys back by name, so a renamed
// key must change there too.
Json profileJson(const Server &server, const Account &account)
{
    Json profile;
    profile["name"] = server.name;
    profile["protocol"] = "vless-reality";
    profile["server"] = "127.0.0.1";
    profile["port"] = 44300 + server.id;
    profile["uuid"] = userUuid(account).toStdString();
    profile["flow"] = "xtls-rprx-vision";
    profile["sni"] = "www.apple.com";
    profile["public_key"] = "dGFybi1kZXYtYmFja2VuZC1ub3QtYS1yZWFsLWtleSE";
    // Eight hex digits: server 1 gets a1b2c3d5 and server 6 gets a1b2c3da.
    profile["short_id"] =
        QStringLiteral("%1").arg(0xa1b2c3d4u + server.id, 8, 16, QLatin1Char('0')).toStdString();
    profile["fingerprint"] = "chrome";
    // Without hysteria2 the key is left out rather than set to null. Servers 1 and 3 get the ports
    // 44401 and 44403.
    if (server.hysteria2) {
        profile["hysteria2"] = Json{{"port", 44400 + server.id},
                                    {"obfs_password", "dev-obfs-" + std::to_string(server.id)},
                                    {"cert_sha256", "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg="}};
    }
    return profile;
}

QString shareLink(const Json &profile)
{
    // The port is a number, which dump() writes as bare digits such as 44301; on a string dump()
    // would add quotes. The profile is const, so operator[] cannot add a missing key, and each key
    // asked for must exist.
    const auto text = [&](const char *key) {
        return QString::fromStdString(profile[key].is_string() ? profile[key].get<std::string>()
                                                               : profile[key].dump());
    };
    // One call with all nine values fills the markers in a single pass, so the percent sign of an
    // encoded name such as Hong%20Kong is not taken for a marker.
    return QStringLiteral(
               "vless://%1@%2:%3?encryption=none&flow=%4&security=reality&sni=%5&fp=%6&pbk=%7&sid=%8"
               "&type=tcp#%9")
        .arg(text("uuid"), text("server"), text("port"), text("flow"), text("sni"), text("fingerprint"),
             text("public_key"), text("short_id"), QString::fromUtf8(QUrl::toPercentEncoding(text("name"))));
}

// A configuration another sing-box client can run: Smart keeps Chinese sites direct, Global does not.
Json shareConfig(const Json &profile, bool global)
{
    Json vless{
        {"type", "vless"},
        {"tag", "proxy"},
        {"server", profile["server"]},
        {"server_port", profile["port"]},
        {"uuid", profile["uuid"]},
        {"flow", profile["flow"]},
        {"tls",
         {{"enabled", true},
          {"server_name", profile["sni"]},
          {"utls", {{"enabled", true}, {"fingerprint", profile["fingerprint"]}}},
          {"reality",
           {{"enabled", true}, {"public_key", profile["public_key"]}, {"short_id", profile["short_id"]}}}}}};
    // sing-box tries the rules in order, and traffic that matches none goes to the final outbound,
    // the proxy.
    Json rules = Json::array();
    rules.push_back(Json{{"ip_is_private", true}, {"outbound", "direct"}});
    if (!global)
        rules.push_back(Json{{"rule_set", Json::array({"geosite-cn", "geoip-cn"})}, {"outbound", "direct"}});
    return Json{{"outbounds", Json::array({vless, Json{{"type", "direct"}, {"tag", "direct"}}})},
                {"route", {{"rules", rules}, {"final", "proxy"}}}};
}

// The checks shared by the profile and the share link: signed in, access left, server allowed.
std::optional<QHttpServerResponse> refuse(Store &store, const Store::Session &session, const Server *server)
{
    // The order matters: the account must be known before the later checks dereference it, and an
    // anonymous caller gets the same 401 for every id. An expired account hears
    // subscription_expired even for a locked server.
    if (!session.account)
        return error("login_required", Status::Unauthorized);
    if (!server)
        return error("not_found", Status::NotFound);
    if (!store.active(*session.account))
        return error("subscription_expired", Status::Forbidden);
    if (lockedFor(*server, *session.account))
        return error("vip_required", Status::Forbidden);
    return std::nullopt;
}

} // namespace

void addServerRoutes(QHttpServer &server, Store &store)
{
    server.route("/servers", Method::Get, [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
        const auto session = store.sessionFor(bearer(request));
        // Being signed in is enough here: an expired account still gets the whole list, with
        // locked servers marked rather than hidden.
        if (!session.account)
            return error("login_required", Status::Unauthorized);
        Json list = Json::array();
        for (const Server &entry : kServers) {
            Json item{{"id", entry.id},
                      {"name", entry.name},
                      {"country", entry.country},
                      {"tier", entry.premium ? "premium" : "free"},
                      {"locked", lockedFor(entry, *session.account)}};
            if (entry.probeable) {
                item["address"] = "127.0.0.1";
                item["port"] = store.options.port;
            }
            list.push_back(item);
        }
        return json(Json{{"servers", list}});
    });

    // The int parameter makes the router accept only numbers, so /servers/abc/profile ends in the
    // missing handler.
    server.route("/servers/<arg>/profile", Method::Get,
                 [&store](int id, const QHttpServerRequest &request) -> QHttpServerResponse {
                     const auto session = store.sessionFor(bearer(request));
                     const Server *entry = serverById(id);
                     // Once refuse returns nothing, both the entry and the account are known to be
                     // non-null, which the dereferences below rely on. A response can be moved but
                     // not copied, hence the move out of the optional.
                     if (auto refusal = refuse(store, session, entry))
                         return std::move(*refusal);
                     return json(Json{{"profile", profileJson(*entry, *session.account)}});
                 });

    server.route("/servers/<arg>/share", Method::Get,
                 [&store](int id, const QHttpServerRequest &request) -> QHttpServerResponse {
                     const auto session = store.sessionFor(bearer(request));
                     const Server *entry = serverById(id);
                     if (auto refusal = refuse(store, session, entry))
                         return std::move(*refusal);
                     const Json profile = profileJson(*entry, *session.account);
                     // Any other value, or no parameter, gives the Smart configuration. The link
                     // and its QR code do not depend on it.
                     const bool global = request.query().queryItemValue(QStringLiteral("global")) == u"1";
                     const QString link = shareLink(profile);
                     return json(Json{{"link", link.toStdString()},
                                      {"config", shareConfig(profile, global)},
                                      {"qr", qrDataUri(link).toStdString()}});
                 });

    // The feed behind the subscription link, in the Clash format other apps import.
    server.route("/sub/<arg>", Method::Get, [&store](const QString &token) -> QHttpServerResponse {
        const Account *owner = nullptr;
        for (const auto &[key, account] : store.accounts) {
            // No bearer header is read here: the token in the path alone picks the account. The
            // empty check keeps an account without a token from matching.
            if (!token.isEmpty() && account.subscriptionToken == token)
                owner = &account;
        }
        if (!owner)
            return error("not_found", Status::NotFound);
        QString yaml = QStringLiteral("proxies:\n");
        QStringList names;
        // An expired owner still gets a normal answer, but without servers, so the group below
        // falls back to DIRECT.
        if (store.active(*owner)) {
            for (const Server &entry : kServers) {
                if (lockedFor(entry, *owner))
                    continue;
                const Json p = profileJson(entry, *owner);
                names.append(QString::fromUtf8(entry.name));
                // The markers are filled in three steps: name and server take %1 and %2, the port
                // takes the lowest one left, %3, and the strings take %4 to %9. Changing the order
                // of the calls would shift the values.
                yaml += QStringLiteral(
                            "  - {name: \"%1\", type: vless, server: %2, port: %3, uuid: %4, network: tcp, "
                            "tls: true, flow: %5, servername: %6, client-fingerprint: %7, "
                            "reality-opts: {public-key: %8, short-id: %9}}\n")
                            .arg(QString::fromUtf8(entry.name),
                                 QString::fromStdString(p["server"].get<std::string>()))
                            .arg(p["port"].get<int>())
                            .arg(QString::fromStdString(p["uuid"].get<std::string>()),
                                 QString::fromStdString(p["flow"].get<std::string>()),
                                 QString::fromStdString(p["sni"].get<std::string>()),
                                 QString::fromStdString(p["fingerprint"].get<std::string>()),
                                 QString::fromStdString(p["public_key"].get<std::string>()),
                                 QString::fromStdString(p["short_id"].get<std::string>()));
            }
        }
        // The names must equal those of the proxy entries above. An active account on the free
        // plan gets "Tokyo", "Hong Kong", "Seoul".
        yaml += QStringLiteral(
                    "proxy-groups:\n  - {name: Tarn, type: select, proxies: [%1]}\nrules:\n  - MATCH,Tarn\n")
                    .arg(names.isEmpty() ? QStringLiteral("DIRECT")
                                         : QStringLiteral("\"") + names.join(u"\", \"") + u'"');
        return QHttpServerResponse(QByteArray("text/yaml; charset=utf-8"), yaml.toUtf8());
    });
}
