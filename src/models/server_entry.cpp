/*
 * Builds entries by two routes: strict reading of a backend object, which sets id and leaves
 * profile empty, or wrapping a profile, which does the reverse. key() tells the two apart by
 * whether profile is set.
 */
#include "models/server_entry.h"

#include "models/record_fields.h"

#include <limits>

namespace rf = record_fields;

namespace {
constexpr const char *kRecord = "ServerEntry";
}

ServerEntry ServerEntry::fromJson(const nlohmann::ordered_json &object)
{
    rf::requireObject(object, kRecord);
    ServerEntry entry;
    entry.id = rf::number(object, kRecord, "id", std::numeric_limits<qint64>::min(),
                          std::numeric_limits<qint64>::max());
    // These three are read only for their checks: a value of the wrong kind still rejects the
    // record.
    rf::text(object, kRecord, "name");
    rf::optionalText(object, kRecord, "country");
    rf::optionalText(object, kRecord, "tier");
    entry.locked = rf::optionalBool(object, kRecord, "locked", false);
    entry.address = rf::optionalText(object, kRecord, "address");
    entry.port = rf::optionalIntNumber(object, kRecord, "port");
    return entry;
}

ServerEntry ServerEntry::local(const VpnProfile &profile)
{
    ServerEntry entry;
    entry.address = profile.server;
    entry.port = profile.port;
    entry.profile = profile;
    return entry;
}

QString ServerEntry::key() const
{
    // One arg() call fills all three places, so a "%2" inside the server text is not substituted
    // again.
    if (profile)
        return QStringLiteral("local:%1:%2:%3")
            .arg(profile->server, QString::number(profile->port), profile->uuid);
    return QStringLiteral("remote:%1").arg(id.value_or(0));
}
