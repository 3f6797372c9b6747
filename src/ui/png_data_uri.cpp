#include "ui/png_data_uri.h"

#include <QBuffer>
#include <QImageReader>

namespace ui {

std::optional<QByteArray> pngFromDataUri(const QString &text, qsizetype maxBytes)
{
    static const QLatin1String header("data:image/png;base64,");
    if (!text.startsWith(header, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView payload = QStringView(text).mid(header.size());
    // Refused before decoding, so a huge answer costs nothing.
    if (payload.size() > (maxBytes + 2) / 3 * 4)
        return std::nullopt;
    // Anything outside Latin-1 turns into '?', which strict decoding refuses.
    const auto decoded =
        QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (decoded.decoded.size() > maxBytes || !decoded.decoded.startsWith(signature))
        return std::nullopt;
    return decoded.decoded;
}

QImage decodeQrPng(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxQrSide || size.height() > kMaxQrSide)
        return QImage();
    return reader.read();
}

} // namespace ui
