// The system proxy snapshot file, as a start after a crash reads it back.
#include "fuzz_support.h"

#include "windows/system_proxy_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto snapshot = system_proxy_detail::_readSnapshot(fuzz_support::bytes(data, size));
    if (snapshot)
        system_proxy_detail::_storedDword((*snapshot)[2]);
    return 0;
}
