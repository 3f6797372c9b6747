/*
 * Turns text into a black-on-white PNG by asking libqrencode for the module grid and painting each
 * dark module as a square block of pixels, and can wrap the result in a data URI.
 */
#include "qr_png.h"

#include <QBuffer>
#include <QImage>

#include <memory>

#include <qrencode.h>

QByteArray qrPng(const QString &text)
{
    const std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code)
        return {};
    constexpr int scale = 8;
    constexpr int quiet = 4; // modules of white margin that scanners need
    // The smallest code has 21 modules a side, which gives (21 + 8) * 8 = 232 pixels.
    const int side = (code->width + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only bit 0 says dark; libqrencode keeps other flags in the higher bits.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                uchar *line = image.scanLine((y + quiet) * scale + dy);
                std::fill_n(line + (x + quiet) * scale, scale, uchar(0));
            }
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QString qrDataUri(const QString &text)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(qrPng(text).toBase64());
}
