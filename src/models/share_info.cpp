/*
 * Reads a share answer strictly and keeps its two texts.
 */
#include "models/share_info.h"

#include "models/record_fields.h"

namespace rf = record_fields;

namespace {
constexpr const char *kRecord = "ShareInfo";
}

ShareInfo ShareInfo::fromJson(const nlohmann::ordered_json &object)
{
    rf::requireObject(object, kRecord);
    ShareInfo share;
    share.link = rf::text(object, kRecord, "link");
    // Required to be an object, though its content is not kept.
    rf::object(object, kRecord, "config");
    share.qr = rf::text(object, kRecord, "qr");
    return share;
}
