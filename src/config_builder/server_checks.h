#pragma once

#include "models/vpn_profile.h"

#include <QString>
#include <QStringList>

#include <optional>

// What sing-box 1.13 refuses when it creates an outbound: one such value in a configuration stops
// the whole engine, the other server of the profile included. The builder leaves such a server
// out instead, and the caller reports why.
namespace server_checks {

// Why the engine would refuse the profile's VLESS server; none when it takes it.
std::optional<QString> vlessProblem(const VpnProfile &profile);

// Why the engine would refuse the profile's Hysteria2 server; none when it takes it or there is none.
std::optional<QString> hysteria2Problem(const VpnProfile &profile);

// One line per server left out, naming the profile and the server.
QStringList warnings(const VpnProfile &profile);

// True when at least one of the profile's servers is usable.
bool anyUsable(const VpnProfile &profile);

} // namespace server_checks
