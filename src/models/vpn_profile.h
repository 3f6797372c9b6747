#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

// The Hysteria2 server that may run beside a VLESS server at the same address.
struct Hysteria2
{
    int port = 0;
    QString obfsPassword;
    QString certSha256; // padded base64 of the 32-byte pin, the form the engine reads

    static Hysteria2 fromJson(const nlohmann::ordered_json &object);
    nlohmann::ordered_json toJson() const;

    bool operator==(const Hysteria2 &) const = default;
};

// Everything needed to reach one VPN server: VLESS with Reality TLS, optionally raced by
// Hysteria2. A plain value: copies are independent and never change behind a holder's back.
struct VpnProfile
{
    QString name;
    QString server;
    int port = 0;
    QString uuid;
    QString flow;
    QString sni;
    QString publicKey;
    QString shortId;
    QString fingerprint;
    std::optional<Hysteria2> hysteria2;

    // Raises FormatError naming the first missing key (in reading order), or TypeError for an
    // optional text that is neither text nor null.
    static VpnProfile fromJson(const nlohmann::ordered_json &object);
    nlohmann::ordered_json toJson() const;

    bool operator==(const VpnProfile &) const = default;
};
