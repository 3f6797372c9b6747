// A translation file of the text catalogue.
#include "fuzz_support.h"

#include "i18n/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    i18n::readTranslations(fuzz_support::bytes(data, size), QStringLiteral("xx"));
    return 0;
}
