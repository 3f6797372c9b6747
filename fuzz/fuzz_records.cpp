// The backend's record readers; the first byte picks the reader.
#include "fuzz_support.h"

#include "models/device_info.h"
#include "models/json_errors.h"
#include "models/order_info.h"
#include "models/plan_info.h"
#include "models/server_entry.h"
#include "models/share_info.h"
#include "models/user_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using Json = nlohmann::ordered_json;
    const auto [reader, input] = fuzz_support::selector(data, size);
    const Json document = Json::parse(input.cbegin(), input.cend(), nullptr, false);
    if (document.is_discarded())
        return 0;
    try {
        switch (reader % 6) {
        case 0:
            ServerEntry::fromJson(document);
            break;
        case 1:
            UserInfo::fromJson(document);
            break;
        case 2:
            PlanInfo::fromJson(document);
            break;
        case 3:
            OrderInfo::fromJson(document);
            break;
        case 4:
            DeviceInfo::fromJson(document);
            break;
        case 5:
            ShareInfo::fromJson(document);
            break;
        }
    } catch (const FormatError &) {
    } catch (const TypeError &) {
    }
    return 0;
}
