#pragma once

#include "models/vpn_profile.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

// One server that can be connected to: from the backend's list, or a locally imported profile.
struct ServerEntry
{
    std::optional<qint64> id;
    bool locked = false;
    std::optional<QString> address;
    std::optional<int> port;
    std::optional<VpnProfile> profile;

    // Raises FormatError naming the key for a missing required key or a value of the wrong kind.
    static ServerEntry fromJson(const nlohmann::ordered_json &object);
    static ServerEntry local(const VpnProfile &profile);

    // Identifies the entry in the selection and the latency map.
    QString key() const;

    bool operator==(const ServerEntry &) const = default;
};
