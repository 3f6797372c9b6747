// The decoding of a backend answer: "content type\nbody".
#include "fuzz_support.h"

#include "api/tarn_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [contentType, body] = fuzz_support::headerAndBody(fuzz_support::bytes(data, size));
    const auto answer = decodeAnswer(body, contentType);
    if (!answer)
        return 0;
    if (!answer->is_object())
        fuzz_support::fail();
    // What the callers do with an answer: copy it, look into it, print it.
    const nlohmann::ordered_json copy = *answer;
    (void)copy.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return 0;
}
