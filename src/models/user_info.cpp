/*
 * Reads the account record, in which only the email is required.
 */
#include "models/user_info.h"

#include "models/record_fields.h"

namespace rf = record_fields;

namespace {
constexpr const char *kRecord = "UserInfo";
}

UserInfo UserInfo::fromJson(const nlohmann::ordered_json &object)
{
    rf::requireObject(object, kRecord);
    UserInfo user;
    user.email = rf::text(object, kRecord, "email");
    // An absent plan reads as "free", the same default the struct has, so isVip() is false for it.
    user.plan = rf::optionalText(object, kRecord, "plan").value_or(QStringLiteral("free"));
    user.expiresAt = rf::optionalTimestamp(object, kRecord, "expiresAt");
    user.active = rf::optionalBool(object, kRecord, "active", false);
    return user;
}
