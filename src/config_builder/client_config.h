#pragma once

#include "models/vpn_profile.h"

#include <nlohmann/json.hpp>

#include <QString>

// The complete engine configuration for one connection. Pure: no I/O, no state.
// `global` picks the route (everything through the VPN vs. China direct), `tun` the inbound
// (whole computer through a TUN interface vs. a local mixed proxy on `mixedPort`).
nlohmann::ordered_json buildClientConfig(const VpnProfile &profile, int apiPort, const QString &secret,
                                         bool global, int mixedPort, bool tun);

// The outbounds that reach the VPN server; one of them is always tagged "proxy". A server the
// engine would refuse is left out (server_checks); with none left the VLESS one stays, and the
// caller must not start the engine (server_checks::anyUsable).
nlohmann::ordered_json _proxyOutbounds(const VpnProfile &profile);

// The outbound that fetches the remote rule sets: the VLESS one when the profile has two servers.
const char *_ruleSetDetour(const VpnProfile &profile);

namespace client_config {
// Domain suffixes sent through the VPN even in Smart mode, ahead of the China lists.
extern const char *const kForcedVpnDomains[20];
extern const char *const kGeositeCnUrl;
extern const char *const kGeoipCnUrl;
extern const char *const kUrlTestProbe;
} // namespace client_config
