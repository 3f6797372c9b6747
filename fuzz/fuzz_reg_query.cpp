// The standard output of `reg query`; the first byte picks the value asked for. The reader must
// take exactly what the regular expression it replaced took.
#include "fuzz_support.h"

#include "common/reg_value_expression.h"
#include "windows/command_output.h"
#include "windows/system_proxy_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString names[] = {QStringLiteral("ProxyServer"), QStringLiteral("ProxyOverride"),
                                    QStringLiteral("ProxyEnable")};
    const auto [name, output] = fuzz_support::selector(data, size);
    const QString &asked = names[name % 3];
    const auto value = system_proxy_detail::_readRegValue(asked, output);
    if (value && (value->contains(u'\n') || value->contains(u'\r')))
        fuzz_support::fail();
    const unsigned codePage = command_output::codePage();
    if (value != regValueByExpression(asked, command_output::decode(output, codePage).text))
        fuzz_support::fail();
    return 0;
}
