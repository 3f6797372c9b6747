#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// What another device needs to use one server: a share link and its QR code as a PNG data URI.
struct ShareInfo
{
    QString link;
    QString qr;

    static ShareInfo fromJson(const nlohmann::ordered_json &object);

    bool operator==(const ShareInfo &) const = default;
};
