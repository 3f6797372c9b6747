/*
 * Holds the account fields read from JSON, with defaults for an account not yet read.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>

// The account's state as the backend reports it.
struct UserInfo
{
    QString email;
    QString plan = QStringLiteral("free");
    std::optional<QDateTime> expiresAt;
    bool active = false;

    static UserInfo fromJson(const nlohmann::ordered_json &object);

    // Exact, case-sensitive match on the plan alone; active and expiresAt play no part.
    bool isVip() const { return plan == u"vip"; }

    bool operator==(const UserInfo &) const = default;
};
