// The standard output of `reg query`; the first byte picks the value asked for.
#include "fuzz_support.h"

#include "windows/system_proxy_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString names[] = {QStringLiteral("ProxyServer"), QStringLiteral("ProxyOverride"),
                                    QStringLiteral("ProxyEnable")};
    const auto [name, output] = fuzz_support::selector(data, size);
    const auto value = system_proxy_detail::_readRegValue(names[name % 3], output);
    if (value && (value->contains(u'\n') || value->contains(u'\r')))
        fuzz_support::fail();
    return 0;
}
