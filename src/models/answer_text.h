#pragma once

#include <QByteArray>

#include <optional>

// The body of an HTTP answer as UTF-8 bytes for a JSON reader, decoded by the charset that its
// content type declares. A JSON media type without a charset is UTF-8 (JSON has no other
// encoding); no charset, or one that cannot be decoded here, is Latin-1. UTF-8 comes back as it
// is, since the JSON readers check it themselves; none when the bytes are not text in the
// declared charset.
std::optional<QByteArray> answerAsUtf8(const QByteArray &body, const QByteArray &contentType);
