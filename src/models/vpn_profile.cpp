/*
 * Converts profiles between JSON and plain values. Reading goes key by key through the helpers
 * below and throws at the first failure, so a caller gets a whole profile or none. The Hysteria2
 * part comes last and is kept only if its certificate pin converts to base64; without it the
 * profile is still usable. Writing emits that converted pin, which reading accepts again.
 */
#include "models/vpn_profile.h"

#include "models/certificate_pin.h"
#include "models/json_errors.h"
#include "models/json_read.h"

#include <limits>

using json_read::Json;

namespace {

// Only a missing or null value takes the fallback; an empty string that is present is returned as
// it stands.
QString optionalText(const Json &object, const char *key, const char *fallback)
{
    const Json *value = json_read::find(object, key);
    if (!value)
        return QString::fromUtf8(fallback);
    if (!value->is_string())
        throw TypeError(std::string("profile key \"") + key + "\" must be text");
    return QString::fromStdString(value->get<std::string>());
}

// Absent and empty values fail alike, since both end up as empty text. Converting with toText()
// rather than insisting on a string lets the port share this helper.
QString requiredText(const Json &object, const char *key)
{
    const Json *value = json_read::find(object, key);
    const QString text = value ? json_read::toText(*value) : QString();
    if (text.isEmpty())
        throw FormatError(std::string("profile is missing \"") + key + "\"");
    return text;
}

// The range check comes before the cast, so 2147483648 is refused instead of wrapping. The bound
// is that of int, not of valid ports: 70000 passes here and is turned away by tcpPing().
int toPort(const QString &text)
{
    const qint64 value = json_read::parseInteger(text);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw FormatError("invalid integer: \"" + text.toStdString() + "\"");
    return static_cast<int>(value);
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

// The pin is still in the form the JSON had; VpnProfile::fromJson() converts it afterwards.
Hysteria2 Hysteria2::fromJson(const Json &object)
{
    const Json *port = json_read::find(object, "port");
    const Json *obfs = json_read::find(object, "obfs_password");
    const Json *cert = json_read::find(object, "cert_sha256");
    // The reader makes no check on the two secrets: absent or null reads as empty text.
    return Hysteria2{
        .port = toPort(port ? json_read::toText(*port) : QString()),
        .obfsPassword = obfs ? json_read::toText(*obfs) : QString(),
        .certSha256 = cert ? json_read::toText(*cert) : QString(),
    };
}

Json Hysteria2::toJson() const
{
    Json json;
    json["port"] = port;
    json["obfs_password"] = utf8(obfsPassword);
    json["cert_sha256"] = utf8(certSha256);
    return json;
}

VpnProfile VpnProfile::fromJson(const Json &object)
{
    if (!object.is_object())
        throw FormatError("profile is not a JSON object");

    // Read in a fixed order so the first failure decides the message.
    VpnProfile profile;
    profile.name = optionalText(object, "name", "Server");
    profile.server = requiredText(object, "server");
    profile.port = toPort(requiredText(object, "port"));
    profile.uuid = requiredText(object, "uuid");
    profile.flow = optionalText(object, "flow", "xtls-rprx-vision");
    profile.sni = requiredText(object, "sni");
    profile.publicKey = requiredText(object, "public_key");
    profile.shortId = requiredText(object, "short_id");
    profile.fingerprint = optionalText(object, "fingerprint", "chrome");

    const auto hy2 = object.find("hysteria2");
    // A value that is not an object is skipped without a message, but an out-of-range port inside
    // an object throws and rejects the whole profile.
    if (hy2 != object.end() && hy2->is_object()) {
        Hysteria2 hysteria2 = Hysteria2::fromJson(*hy2);
        // The engine takes the pin only as base64; a pin it cannot use would fail every
        // handshake, so the server is reached over VLESS alone.
        if (const std::optional<QString> pin = certificate_pin::toBase64(hysteria2.certSha256)) {
            // Replaced before the move, so a profile read from JSON holds the pin only as base64.
            hysteria2.certSha256 = *pin;
            profile.hysteria2 = std::move(hysteria2);
        } else {
            qWarning("profile \"%s\": Hysteria2 left out, its cert_sha256 is neither 64 hex digits nor "
                     "base64 of 32 bytes",
                     qUtf8Printable(profile.name));
        }
    }
    return profile;
}

Json VpnProfile::toJson() const
{
    Json json;
    json["name"] = utf8(name);
    // Written as a constant; fromJson() does not read it.
    json["protocol"] = "vless-reality";
    json["server"] = utf8(server);
    json["port"] = port;
    json["uuid"] = utf8(uuid);
    json["flow"] = utf8(flow);
    json["sni"] = utf8(sni);
    json["public_key"] = utf8(publicKey);
    json["short_id"] = utf8(shortId);
    json["fingerprint"] = utf8(fingerprint);
    // The key is omitted when there is no Hysteria2 part, so reading the result back leaves it
    // empty again.
    if (hysteria2)
        json["hysteria2"] = hysteria2->toJson();
    return json;
}
