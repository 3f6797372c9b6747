// The engine's `/connections` answer, in both of its readers; the first byte picks one.
//   even: CoreController::readConnections on "content type\nbody"
//   odd:  LiveConnection::fromJson on every entry of the answer's list
#include "fuzz_support.h"

#include "core/core_controller.h"
#include "models/json_errors.h"
#include "models/live_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using Json = nlohmann::ordered_json;
    const auto [reader, input] = fuzz_support::selector(data, size);
    if (reader % 2 == 0) {
        const auto [contentType, body] = fuzz_support::headerAndBody(input);
        CoreController::readConnections(body, contentType);
        return 0;
    }
    const Json document = Json::parse(input.cbegin(), input.cend(), nullptr, false);
    if (document.is_discarded())
        return 0;
    const auto list = document.is_object() ? document.find("connections") : document.end();
    const Json items = list != document.end() && list->is_array() ? *list : Json::array({document});
    for (const Json &item : items) {
        try {
            LiveConnection::fromJson(item);
        } catch (const TypeError &) {
        }
    }
    return 0;
}
