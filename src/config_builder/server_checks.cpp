/*
 * Tests the one or two servers of a profile against the engine's limits and words the first
 * mismatch as a reason. The rules sit in vlessProblem and hysteria2Problem; warnings and anyUsable
 * only derive their answers from these two, as the configuration builder does when it picks
 * outbounds, so a changed rule reaches all of them at once.
 */
#include "config_builder/server_checks.h"

#include <QByteArray>
#include <QRegularExpression>

namespace server_checks {

namespace {

// protocol/vless, option.ServerOptions: the port is a uint16; 0 dials nowhere.
bool portInRange(int port)
{
    return port >= 1 && port <= 65535;
}

// common/tls/utls_client.go, uTLSClientHelloID: the empty name means chrome.
bool knownFingerprint(const QString &name)
{
    static const QStringList known{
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
    return known.contains(name);
}

// common/tls/reality_client.go: base64.RawURLEncoding of exactly 32 bytes (43 characters, no padding).
bool realityPublicKey(const QString &key)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    if (!form.match(key).hasMatch())
        return false;
    // 43 characters of 6 bits carry 258 bits: 32 bytes and 2 bits over. The form test above comes
    // first, so toLatin1 has no character to replace, and decoding gives up at an error instead of
    // skipping it.
    const auto decoded = QByteArray::fromBase64Encoding(
        key.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                            QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 32;
}

// common/tls/reality_client.go: hex.Decode into 8 bytes, so an even number of up to 16 hex digits.
bool realityShortId(const QString &id)
{
    // Digits count in pairs: "a1b2" passes as two, "abc" fails, and an empty id passes as none.
    static const QRegularExpression form(QStringLiteral("^([0-9A-Fa-f]{2}){0,8}$"));
    return form.match(id).hasMatch();
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// The checks stop at the first problem: with port 0 and a malformed key, only the port is
// reported.
std::optional<QString> vlessProblem(const VpnProfile &profile)
{
    if (!portInRange(profile.port))
        return QStringLiteral("port %1 is out of range").arg(profile.port);
    // sing-vmess vless.NewClient: any other flow is refused.
    if (!profile.flow.isEmpty() && profile.flow != QLatin1String("xtls-rprx-vision"))
        return QStringLiteral("flow %1 is not supported").arg(quoted(profile.flow));
    if (!knownFingerprint(profile.fingerprint))
        return QStringLiteral("fingerprint %1 is unknown").arg(quoted(profile.fingerprint));
    if (!realityPublicKey(profile.publicKey))
        return QStringLiteral("public_key is not URL-safe base64 of 32 bytes");
    if (!realityShortId(profile.shortId))
        return QStringLiteral("short_id is not up to 16 hex digits");
    return std::nullopt;
}

std::optional<QString> hysteria2Problem(const VpnProfile &profile)
{
    if (!profile.hysteria2)
        return std::nullopt;
    if (!portInRange(profile.hysteria2->port))
        return QStringLiteral("port %1 is out of range").arg(profile.hysteria2->port);
    return std::nullopt;
}

QStringList warnings(const VpnProfile &profile)
{
    QStringList lines;
    // Both values go into one arg() call, which fills the places in a single pass; with chained
    // calls a profile name containing "%2" would swallow the reason.
    if (const auto problem = vlessProblem(profile))
        lines << QStringLiteral("profile %1: VLESS server left out: %2").arg(quoted(profile.name), *problem);
    if (const auto problem = hysteria2Problem(profile))
        lines << QStringLiteral("profile %1: Hysteria2 server left out: %2")
                     .arg(quoted(profile.name), *problem);
    return lines;
}

bool anyUsable(const VpnProfile &profile)
{
    // hysteria2Problem also returns none when there is no such server, hence the test for its
    // presence: without it, a profile with a bad VLESS server and nothing else would count as
    // usable.
    return !vlessProblem(profile) || (profile.hysteria2 && !hysteria2Problem(profile));
}

} // namespace server_checks
