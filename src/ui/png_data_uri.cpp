#include "ui/png_data_uri.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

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

namespace {

// The chunks a QR picture needs: the critical ones and its transparency. libpng reserves (and
// clears) a chunk's declared length before reading it, and inflates text and colour-profile chunks
// whole, so a few bytes could otherwise make it allocate gigabytes: the other chunks are dropped,
// and a chunk longer than the bytes left refuses the image.
std::optional<QByteArray> pictureChunks(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(signature))
        return std::nullopt;
    QByteArray kept = signature;
    qsizetype at = signature.size();
    for (;;) {
        constexpr qsizetype kFraming = 12; // length, type and CRC
        if (bytes.size() - at < kFraming)
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (length > quint64(bytes.size() - at - kFraming))
            return std::nullopt;
        const QByteArrayView chunk = QByteArrayView(bytes).sliced(at, kFraming + length);
        const QByteArrayView type = chunk.sliced(4, 4);
        const bool critical = (type.front() & 0x20) == 0;
        if (critical || type == "tRNS")
            kept += chunk;
        if (type == "IEND")
            return kept;
        at += kFraming + length;
    }
}

} // namespace

QImage decodeQrPng(const QByteArray &bytes)
{
    const std::optional<QByteArray> picture = pictureChunks(bytes);
    if (!picture)
        return QImage();
    QBuffer buffer;
    buffer.setData(*picture);
    QImageReader reader(&buffer, "png");
    // PNG only: a reader that detects the format loads every image format plugin to ask each.
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxQrSide || size.height() > kMaxQrSide)
        return QImage();
    return reader.read();
}

} // namespace ui
