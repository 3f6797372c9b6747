// The data URI of a share link's QR image, as the backend sends it.
#include "fuzz_support.h"

#include "ui/png_data_uri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz_support::bytes(data, size));
    const std::optional<QByteArray> png = ui::pngFromDataUri(text, 4096);
    // Whatever is accepted is a PNG within the limit.
    if (png && (png->size() > 4096 || !png->startsWith("\x89PNG\r\n\x1a\n")))
        fuzz_support::fail();
    return 0;
}
