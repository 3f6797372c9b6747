#include "core/escape_codes.h"

#include <algorithm>

namespace escape_codes {

namespace {

constexpr char16_t kEsc = 0x1b;
constexpr char16_t kBel = 0x07;
constexpr char16_t kCsi8 = 0x9b; // the one-character form of ESC [

bool isControl(char16_t c)
{
    return (c < 0x20 && c != u'\t') || c == 0x7f || (c >= 0x80 && c < 0xa0);
}

// Index after a control sequence's parameters and intermediates and its final character.
qsizetype afterCsi(const QString &line, qsizetype i)
{
    while (i < line.size() && line[i].unicode() >= 0x20 && line[i].unicode() <= 0x3f)
        ++i;
    if (i < line.size() && line[i].unicode() >= 0x40 && line[i].unicode() <= 0x7e)
        ++i;
    return i;
}

// Index after an operating-system command, ended by BEL or ESC \ (or the line's end).
qsizetype afterOsc(const QString &line, qsizetype i)
{
    for (; i < line.size(); ++i) {
        if (line[i].unicode() == kBel)
            return i + 1;
        if (line[i].unicode() == kEsc && i + 1 < line.size() && line[i + 1] == u'\\')
            return i + 2;
    }
    return i;
}

} // namespace

QString stripped(const QString &line)
{
    if (!std::any_of(line.begin(), line.end(), [](QChar c) { return isControl(c.unicode()); }))
        return line;
    QString text;
    text.reserve(line.size());
    for (qsizetype i = 0; i < line.size();) {
        const char16_t c = line[i].unicode();
        if (c == kCsi8) {
            i = afterCsi(line, i + 1);
        } else if (c == kEsc && i + 1 < line.size() && line[i + 1] == u'[') {
            i = afterCsi(line, i + 2);
        } else if (c == kEsc && i + 1 < line.size() && line[i + 1] == u']') {
            i = afterOsc(line, i + 2);
        } else if (c == kEsc && i + 1 < line.size() && line[i + 1].unicode() >= 0x40 &&
                   line[i + 1].unicode() <= 0x5f) {
            i += 2;
        } else {
            if (!isControl(c))
                text.append(line[i]);
            ++i;
        }
    }
    return text;
}

} // namespace escape_codes
