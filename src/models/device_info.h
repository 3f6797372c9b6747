/*
 * A plain value that compares field by field; fromJson fills it or throws FormatError.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>

// One signed-in device of the account.
struct DeviceInfo
{
    QString id;
    QString name;
    // Empty when the key is absent or null.
    std::optional<QDateTime> lastSeen;
    bool current = false;

    static DeviceInfo fromJson(const nlohmann::ordered_json &object);

    bool operator==(const DeviceInfo &) const = default;
};
