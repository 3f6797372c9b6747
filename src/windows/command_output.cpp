#include "windows/command_output.h"

#include <QStringDecoder>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace command_output {

unsigned codePage()
{
#ifdef Q_OS_WIN
    // Our commands run with CREATE_NO_WINDOW: each gets a console of its own, which starts in the
    // OEM code page; this window program has no console whose page could differ.
    return GetOEMCP();
#else
    return kUtf8;
#endif
}

namespace {

Decoded latin1(const QByteArray &bytes)
{
    return {QString::fromLatin1(bytes), false};
}

#ifdef Q_OS_WIN
Decoded decodeWith(const QByteArray &bytes, unsigned page)
{
    if (bytes.isEmpty())
        return {};
    const int size = int(bytes.size());
    // Strict first: a byte sequence that is no text in the page fails the whole call.
    int length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.constData(), size, nullptr, 0);
    const bool faithful = length > 0;
    const DWORD flags = faithful ? MB_ERR_INVALID_CHARS : 0;
    if (!faithful)
        length = MultiByteToWideChar(page, 0, bytes.constData(), size, nullptr, 0);
    if (length <= 0)
        return latin1(bytes);
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(page, flags, bytes.constData(), size, reinterpret_cast<wchar_t *>(text.data()),
                        length);
    return {text, faithful};
}
#else
// The same conversion through iconv, so the decoding can be tried with Windows' code pages here.
Decoded decodeWith(const QByteArray &bytes, unsigned page)
{
    const QByteArray name = page == kUtf8 ? QByteArray("UTF-8") : "CP" + QByteArray::number(page);
    const iconv_t converter = iconv_open("UTF-16LE", name.constData());
    if (converter == iconv_t(-1))
        return latin1(bytes);

    QByteArray out;
    Decoded decoded;
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char buffer[1024];
    while (inLeft > 0) {
        char *cursor = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t done = iconv(converter, &in, &inLeft, &cursor, &outLeft);
        out.append(buffer, qsizetype(cursor - buffer));
        if (done != size_t(-1) || errno == E2BIG)
            continue;
        // An invalid or cut-off sequence: one replacement character for its first byte, as Windows does.
        decoded.faithful = false;
        out.append("\xFD\xFF", 2);
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    decoded.text = QString::fromUtf16(reinterpret_cast<const char16_t *>(out.constData()), out.size() / 2);
    return decoded;
}
#endif

} // namespace

Decoded decode(const QByteArray &bytes, unsigned page)
{
    if (page == kUtf8) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        Decoded decoded{utf8(bytes), true};
        decoded.faithful = !utf8.hasError();
        return decoded;
    }
    return decodeWith(bytes, page);
}

bool survived(const QString &value, unsigned page)
{
    if (value.contains(QChar::ReplacementCharacter))
        return false;
    return page == kUtf8 || !value.contains(QLatin1Char('?'));
}

} // namespace command_output
