/*
 * Splits the content type into a media type and a charset, then picks a route for the body. UTF-8
 * and ASCII bytes go back unconverted, and other charsets pass through Qt's decoder. Names are
 * lowered while splitting, so all later comparisons are plain equality.
 */
#include "models/answer_text.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>

namespace {

struct MediaType
{
    QByteArray name;                   // lower case
    std::optional<QByteArray> charset; // lower case, quotes removed
};

MediaType mediaType(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    MediaType type{parts.value(0).trimmed().toLower(), std::nullopt};
    // Part 0 is the media type. If charset is given twice, the last one wins.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        // Skips parameters without "=" (-1) or without a name (0).
        if (eq <= 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        // The size check keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        type.charset = value.toLower();
    }
    return type;
}

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return (uchar(c) & 0x80) == 0; });
}

bool isJson(const QByteArray &mime)
{
    return mime == "application/json" || mime.endsWith("+json");
}

} // namespace

std::optional<QByteArray> answerAsUtf8(const QByteArray &body, const QByteArray &contentType)
{
    const MediaType type = mediaType(contentType);
    // ASCII bytes are the same in Latin-1 and UTF-8, so only a body with high bytes is converted,
    // such as E9 to C3 A9.
    if (!type.charset)
        return isJson(type.name) || isAscii(body) ? body : QString::fromLatin1(body).toUtf8();

    const QByteArray &charset = *type.charset;
    if (charset == "utf-8" || charset == "utf8")
        return body;
    if (charset == "us-ascii" || charset == "ascii") {
        if (!isAscii(body))
            return std::nullopt;
        return body;
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(body).toUtf8();
    const QString text = decoder.decode(body);
    // Errors are recorded during decoding, so the text must be built before this check.
    if (decoder.hasError())
        return std::nullopt;
    return text.toUtf8();
}
