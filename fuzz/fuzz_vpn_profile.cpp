// VpnProfile::fromJson, which reads profiles from the backend and from the stored local profiles.
#include "fuzz_support.h"

#include "models/json_errors.h"
#include "models/vpn_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using Json = nlohmann::ordered_json;
    const Json document = Json::parse(data, data + size, nullptr, false);
    if (document.is_discarded())
        return 0;
    try {
        const VpnProfile profile = VpnProfile::fromJson(document);
        // A local profile is stored with toJson and read back on the next start: it must survive.
        if (VpnProfile::fromJson(Json::parse(profile.toJson().dump())) != profile)
            fuzz_support::fail();
    } catch (const FormatError &) {
    } catch (const TypeError &) {
    }
    return 0;
}
