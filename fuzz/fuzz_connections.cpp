// The engine's `/connections` answer, in each of its readers; the first byte picks one (modulo 3).
//   0: CoreController::readConnections on "content type\nbody"
//   1: LiveConnection::fromJson on every entry of the answer's list
//   2: the connections screen's refresh reader, holding nothing and then holding every other id
#include "fuzz_support.h"

#include "core/connections_reader.h"
#include "core/core_controller.h"
#include "models/json_errors.h"
#include "models/live_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using Json = nlohmann::ordered_json;
    const auto [reader, input] = fuzz_support::selector(data, size);
    if (reader % 3 == 2) {
        readConnectionChanges(input, KnownConnection(),
                              [](const ConnectionFields &f) { (void)liveConnection(f); });
        bool hold = false;
        readConnectionChanges(
            input, [&hold](std::string_view, qint64, qint64) { return hold = !hold; },
            [](const ConnectionFields &f) { (void)liveConnection(f); });
        return 0;
    }
    if (reader % 3 == 0) {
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
