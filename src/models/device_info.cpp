/*
 * Builds a device from one JSON object through the record_fields readers, which throw FormatError
 * on the first bad field.
 */
#include "models/device_info.h"

#include "models/record_fields.h"

namespace rf = record_fields;

namespace {
constexpr const char *kRecord = "DeviceInfo";
}

DeviceInfo DeviceInfo::fromJson(const nlohmann::ordered_json &object)
{
    rf::requireObject(object, kRecord);
    DeviceInfo device;
    device.id = rf::text(object, kRecord, "id");
    device.name = rf::text(object, kRecord, "name");
    // Checked but not kept: a device without a readable sign-in time is refused.
    rf::timestamp(object, kRecord, "signedInAt");
    device.lastSeen = rf::optionalTimestamp(object, kRecord, "lastSeen");
    device.current = rf::optionalBool(object, kRecord, "current", false);
    return device;
}
