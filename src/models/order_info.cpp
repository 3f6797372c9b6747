/*
 * Builds an order from one JSON object; the first field that is missing or of the wrong kind ends
 * the reading with a FormatError.
 */
#include "models/order_info.h"

#include "models/json_read.h"
#include "models/record_fields.h"

#include <limits>

namespace rf = record_fields;

namespace {
constexpr const char *kRecord = "OrderInfo";
}

OrderInfo OrderInfo::fromJson(const nlohmann::ordered_json &object)
{
    rf::requireObject(object, kRecord);
    OrderInfo order;
    order.id = rf::number(object, kRecord, "id", std::numeric_limits<qint64>::min(),
                          std::numeric_limits<qint64>::max());
    // Required as text, though the value is not kept.
    rf::text(object, kRecord, "plan");
    order.amountCents = rf::intNumber(object, kRecord, "amountCents");
    order.method = rf::text(object, kRecord, "method");
    order.note = rf::text(object, kRecord, "note");
    order.status = rf::text(object, kRecord, "status");
    // Only presence counts: any value but null marks the order as claimed, and it is not parsed as
    // a time.
    order.claimed = json_read::find(object, "claimedAt") != nullptr;
    return order;
}
