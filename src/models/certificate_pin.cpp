#include "models/certificate_pin.h"

#include <QByteArray>

namespace certificate_pin {

namespace {

constexpr qsizetype kPinBytes = 32;

bool isHex(const QString &text)
{
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> toBase64(const QString &text)
{
    QByteArray bytes;
    if (text.size() == 2 * kPinBytes && isHex(text)) {
        bytes = QByteArray::fromHex(text.toLatin1());
    } else {
        // 32 bytes are 43 characters and one "=" of padding; nothing else is a pin.
        const bool padded = text.size() == 44 && text.endsWith(QLatin1Char('='));
        if (text.size() != 43 && !padded)
            return std::nullopt;
        // Characters beyond Latin-1 become '?', which the decoder refuses.
        auto decoded =
            QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        bytes = std::move(decoded.decoded);
    }
    if (bytes.size() != kPinBytes)
        return std::nullopt;
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace certificate_pin
