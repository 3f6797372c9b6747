// The PNG decoding of both QR images: the payment QR's bytes as fetched, and the same bytes as the
// data URI of a share answer.
#include "fuzz_support.h"

#include "ui/png_data_uri.h"

namespace {

void checkImage(const QImage &image)
{
    if (!image.isNull() && (image.width() < 1 || image.height() < 1 || image.width() > ui::kMaxQrSide ||
                            image.height() > ui::kMaxQrSide))
        fuzz_support::fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz_support::bytes(data, size);
    checkImage(ui::decodeQrPng(bytes));

    const QString uri = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
    const std::optional<QByteArray> png = ui::pngFromDataUri(uri);
    // Bytes with the signature come back as they were sent.
    if (png.has_value() != bytes.startsWith("\x89PNG\r\n\x1a\n") || (png && *png != bytes))
        fuzz_support::fail();
    if (png)
        checkImage(ui::decodeQrPng(*png));
    return 0;
}
