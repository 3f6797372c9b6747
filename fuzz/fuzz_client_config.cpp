// The engine configuration built from a profile as the backend or the stored local profiles give
// it. The first byte picks the route, the inbound and the ports; the rest is the profile's JSON.
#include "fuzz_support.h"

#include "config_builder/client_config.h"
#include "models/json_errors.h"
#include "models/vpn_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using Json = nlohmann::ordered_json;
    const auto [choice, text] = fuzz_support::selector(data, size);
    const Json document = Json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (document.is_discarded())
        return 0;
    VpnProfile profile;
    try {
        profile = VpnProfile::fromJson(document);
    } catch (const FormatError &) {
        return 0;
    } catch (const TypeError &) {
        return 0;
    }
    const bool global = choice & 1;
    const bool tun = choice & 2;
    const int mixedPort = (choice & 4) ? 65535 : 2080;
    const QString secret = (choice & 8) ? QString::fromUtf8("s\xC3\xA9\"\\\n") : QStringLiteral("secret");
    const Json config = buildClientConfig(profile, 9090, secret, global, mixedPort, tun);

    // The engine reads what is written: strict UTF-8 that reads back as the same document.
    std::string written;
    try {
        written = config.dump(2);
    } catch (const Json::exception &) {
        fuzz_support::fail();
    }
    const Json reread = Json::parse(written, nullptr, false);
    if (reread.is_discarded() || reread != config)
        fuzz_support::fail();

    // Exactly one outbound is the route's "proxy", and every VPN outbound goes to the profile's server.
    int proxies = 0;
    for (const Json &outbound : config.at("outbounds")) {
        if (outbound.value("tag", "") == "proxy")
            ++proxies;
        if (outbound.contains("server") && outbound.at("server") != profile.server.toStdString())
            fuzz_support::fail();
    }
    if (proxies != 1)
        fuzz_support::fail();
    return 0;
}
