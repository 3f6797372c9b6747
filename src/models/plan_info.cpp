/*
 * Builds a plan from one JSON object through the record_fields readers, so a bad field throws
 * FormatError.
 */
#include "models/plan_info.h"

#include "models/record_fields.h"

namespace rf = record_fields;

namespace {
constexpr const char *kRecord = "PlanInfo";
}

PlanInfo PlanInfo::fromJson(const nlohmann::ordered_json &object)
{
    rf::requireObject(object, kRecord);
    PlanInfo plan;
    plan.id = rf::text(object, kRecord, "id");
    plan.days = rf::intNumber(object, kRecord, "days");
    plan.priceCents = rf::intNumber(object, kRecord, "priceCents");
    // Absent or null means false, but a value that is not a boolean throws.
    plan.popular = rf::optionalBool(object, kRecord, "popular", false);
    return plan;
}
