// The answer of the public service that tells the exit address through the tunnel.
#include "fuzz_support.h"

#include "core/exit_address.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = fuzz_support::bytes(data, size);
    const std::optional<QString> address = exitAddressFromAnswer(body);
    // An address is the text under "ip" of an object (as Qt decodes UTF-8, a leading byte order
    // mark dropped), and nothing else gives one.
    const auto document = nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, false);
    const bool hasIp = document.is_object() && document.contains("ip") && document["ip"].is_string();
    if (address.has_value() != hasIp)
        fuzz_support::fail();
    if (address && *address != QString::fromStdString(document["ip"].get<std::string>()))
        fuzz_support::fail();
    return 0;
}
