#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace ui {

// The largest PNG a share answer may carry; a QR code image is a few kilobytes.
inline constexpr qsizetype kMaxSharePngBytes = 512 * 1024;

// The PNG bytes of a "data:image/png;base64,..." text: the header must be exactly that (letters in
// any case), the rest strict Base64, the result no larger than maxBytes and starting with the PNG
// signature. None for anything else.
std::optional<QByteArray> pngFromDataUri(const QString &text, qsizetype maxBytes = kMaxSharePngBytes);

// The largest side of a QR image drawn.
inline constexpr int kMaxQrSide = 2048;

// The image of PNG bytes no larger than kMaxQrSide on either side, read from its header before any
// pixel is decoded; only the chunks a picture needs are read. A null image for anything else.
QImage decodeQrPng(const QByteArray &bytes);

} // namespace ui
