/*
 * Turns INI bytes into a QSettings map and back, holding no state beyond the once-registered
 * format. Reading cuts the data into logical lines, decodes section and key names, and passes each
 * value through two stages: undoing quotes and backslash escapes, then interpreting a leading "@".
 * Writing runs the inverse steps, so a change to an escape on one side needs its counterpart on
 * the other. Serialized values bypass both stages: their raw bytes are carried as text and put
 * back without escaping.
 */
#include "app_state/plain_ini.h"

#include <QIODevice>
#include <QStringList>

#include <optional>

namespace plain_ini {

namespace {

// Qt's INI writer marks values that are not plain texts with these; a single "@" starting a text
// is doubled.
constexpr const char *kSerialized[] = {"@ByteArray(", "@String(", "@Variant(", "@DateTime(",
                                       "@Rect(",      "@Size(",   "@Point("};

// Gives -1 for a character that is no hex digit; callers test the sign before using the result.
// The octal branch of unescapeValue relies on it too, with its own check against the base.
int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// A key or section name: "%XX" and "%UXXXX" are characters, "\" stands for "/".
QString unescapeKey(const QByteArray &raw)
{
    // A "%" without enough valid hex digits is no escape: it falls through to the literal run
    // below and stays in the key. "%41" gives "A", while "%4" at the end stays "%4".
    QString key;
    for (qsizetype i = 0; i < raw.size();) {
        const char ch = raw.at(i);
        if (ch == '\\') {
            key += u'/';
            ++i;
            continue;
        }
        if (ch == '%') {
            // The "U" form takes exactly four digits and the other exactly two, so "%U0416" is one
            // character and "%E91" is U+00E9 followed by "1".
            const bool wide = i + 1 < raw.size() && raw.at(i + 1) == 'U';
            const qsizetype digits = wide ? 4 : 2;
            const qsizetype start = i + (wide ? 2 : 1);
            uint value = 0;
            bool ok = start + digits <= raw.size();
            for (qsizetype j = start; ok && j < start + digits; ++j) {
                const int digit = hexValue(raw.at(j));
                ok = digit >= 0;
                value = value * 16 + uint(digit);
            }
            if (ok) {
                key += QChar(char16_t(value));
                i = start + digits;
                continue;
            }
        }
        // Starts one past i, so a "%" that failed to decode is consumed here and the loop still
        // advances.
        qsizetype j = i + 1;
        while (j < raw.size() && raw.at(j) != '\\' && raw.at(j) != '%')
            ++j;
        key += QString::fromUtf8(raw.mid(i, j - i));
        i = j;
    }
    return key;
}

// Inverse of unescapeKey. A literal backslash becomes "%5C" and so is not mistaken for the "\"
// that stands for "/"; "=" becomes "%3D", which lets read() split a line at its first "=". A space
// gives "%20", and U+0416 gives "%U0416".
QByteArray escapeKey(const QString &key)
{
    QByteArray raw;
    for (const QChar ch : key) {
        const char16_t c = ch.unicode();
        if (c == u'/')
            raw += '\\';
        else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                 c == u'_' || c == u'-' || c == u'.')
            raw += char(c);
        else if (c <= 0xFF)
            raw += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            raw += "%U" + QByteArray::number(c, 16).rightJustified(4, '0').toUpper();
    }
    return raw;
}

// Removes spaces and tabs from the end but never below `limit`, the length up to which the text
// came from escapes or quotes. For `a\t ` the limit is 2: the space goes and the escaped tab
// stays.
void chopTrailingSpaces(QString &text, qsizetype limit)
{
    qsizetype n = text.size();
    while (n > limit && (text.at(n - 1) == u' ' || text.at(n - 1) == u'\t'))
        --n;
    text.truncate(n);
}

// A value as Qt's INI reader unescapes it: quotes, backslash escapes (named, \x hex, octal,
// line continuations), and a comma outside quotes making it a list.
QStringList unescapeValue(const QByteArray &raw, bool &isList)
{
    QStringList items;
    QString current;
    bool inQuotes = false;
    bool quoted = false;
    // Length of `current` that trimming must not touch. It moves up after each escape and each
    // closing quote, and goes back to 0 when a new item begins.
    qsizetype chopLimit = 0;
    qsizetype i = 0;
    const qsizetype to = raw.size();
    const auto skipSpaces = [&]() {
        while (i < to && (raw.at(i) == ' ' || raw.at(i) == '\t'))
            ++i;
        chopLimit = current.size();
    };
    skipSpaces();
    while (i < to) {
        const char ch = raw.at(i);
        if (ch == '\\') {
            // A lone backslash at the very end has nothing to escape; it is dropped and the loop
            // ends.
            if (++i >= to)
                break;
            const char code = raw.at(i++);
            switch (code) {
            case 'a':
                current += u'\a';
                break;
            case 'b':
                current += u'\b';
                break;
            case 'f':
                current += u'\f';
                break;
            case 'n':
                current += u'\n';
                break;
            case 'r':
                current += u'\r';
                break;
            case 't':
                current += u'\t';
                break;
            case 'v':
                current += u'\v';
                break;
            case '"':
            case '?':
            case '\'':
            case '\\':
                current += QLatin1Char(code);
                break;
            case 'x':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7': {
                // Digits are taken greedily, with no limit on their number, and the value wraps to
                // 16 bits. `\101` starts at 1, then 1*8+0 = 8, then 8*8+1 = 65, "A". `\x` with no
                // digit after it adds nothing.
                const int base = code == 'x' ? 16 : 8;
                char16_t value = code == 'x' ? 0 : char16_t(code - '0');
                bool any = code != 'x';
                for (int digit; i < to && (digit = hexValue(raw.at(i))) >= 0 && digit < base; ++i, any = true)
                    value = char16_t(value * base + digit);
                if (any)
                    current += QChar(value);
                break;
            }
            case '\n':
            case '\r':
                // A line continued: "\r\n" and "\n\r" count as one break.
                if (i < to && (raw.at(i) == '\n' || raw.at(i) == '\r') && raw.at(i) != code)
                    ++i;
                break;
            default:
                break; // an unknown escape drops the character, as Qt does
            }
            chopLimit = current.size();
        } else if (ch == '"') {
            ++i;
            // Stays set after the closing quote, until the item ends, so spaces inside the quotes
            // are not trimmed away.
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
        } else if (ch == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces(current, chopLimit);
            isList = true;
            items.append(current);
            current.clear();
            quoted = false;
            ++i;
            skipSpaces();
        } else {
            // Takes a run of ordinary characters in one go. The stop characters are ASCII, so a
            // run never cuts a UTF-8 sequence in two. A comma inside quotes also lands here, as
            // the first character of its run, and is kept as text.
            qsizetype j = i + 1;
            while (j < to && raw.at(j) != '\\' && raw.at(j) != '"' && raw.at(j) != ',')
                ++j;
            current += QString::fromUtf8(raw.mid(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        chopTrailingSpaces(current, chopLimit);
    // Adds the last item even when it is empty, so the result has at least one entry: an empty
    // value gives one empty text, and `a,` gives "a" and "".
    items.append(current);
    return items;
}

// What one unescaped text stands for: a text, none ("@Invalid()"), or a serialized value that is
// never decoded here (nullopt with `serialized` set).
std::optional<QString> plainText(const QString &text, bool &invalid, bool &serialized)
{
    if (!text.startsWith(u'@'))
        return text;
    // Must come before the marker checks: a text that really begins with "@" was doubled on
    // writing, so "@@Size(1 2)" is the text "@Size(1 2)" and not a serialized value.
    if (text.startsWith(u"@@"))
        return text.mid(1);
    if (text == u"@Invalid()") {
        invalid = true;
        return std::nullopt;
    }
    if (text.endsWith(u')')) {
        for (const char *prefix : kSerialized) {
            if (text.startsWith(QLatin1String(prefix))) {
                serialized = true;
                return std::nullopt;
            }
        }
    }
    // An "@" text matching no marker is taken literally, so "@home" stays "@home".
    return text;
}

// A value without a bare comma becomes a text or an invalid QVariant, one with a comma becomes a
// QStringList.
QVariant valueOf(const QByteArray &raw)
{
    bool isList = false;
    const QStringList items = unescapeValue(raw, isList);
    QStringList texts;
    for (const QString &item : items) {
        bool invalid = false;
        bool serialized = false;
        const std::optional<QString> text = plainText(item, invalid, serialized);
        // One serialized item makes the whole value raw, lists included. It keeps the bytes from
        // before unescaping, since written() puts them back without escaping them.
        if (serialized)
            return QVariant::fromValue(RawValue{QString::fromUtf8(raw)});
        if (!isList)
            return text ? QVariant(*text) : QVariant();
        // An "@Invalid()" item becomes an empty text here, which keeps the positions of the items
        // after it.
        texts.append(text.value_or(QString()));
    }
    return texts;
}

// Writes one text so that unescapeValue and plainText give it back. Quotes go around anything the
// reader would split or trim: `a,b` without them would come back as two items.
void appendEscaped(QByteArray &out, const QString &text, bool inList)
{
    const QString written = text.startsWith(u'@') ? u'@' + text : text;
    const bool quote = (inList && written.isEmpty()) || written.startsWith(u' ') ||
                       written.startsWith(u'\t') || written.endsWith(u' ') || written.endsWith(u'\t') ||
                       written.contains(u',') || written.contains(u';') || written.contains(u'=') ||
                       written.contains(u'"') || written.contains(u'#');
    if (quote)
        out += '"';
    // True while the last thing written was a \x escape. U+0001 followed by "b" gives `\x1\x62`;
    // written as `\x1b` it would read back as U+001B.
    bool afterHex = false;
    for (const QChar ch : written) {
        const char16_t c = ch.unicode();
        const bool hexDigit =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (c == u'\\') {
            out += "\\\\";
        } else if (c == u'"') {
            out += "\\\"";
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\t') {
            // Surrogates are written one 16-bit unit at a time, because half a pair has no UTF-8
            // form of its own; the reader appends the units in the same order and the pair is
            // whole again.
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || ch.isSurrogate() || (afterHex && hexDigit)) {
            // Also a hex digit right after a \x escape, which would otherwise extend it.
            out += "\\x" + QByteArray::number(c, 16);
            afterHex = true;
            continue;
        } else {
            out += QString(ch).toUtf8();
        }
        afterHex = false;
    }
    if (quote)
        out += '"';
}

// The RawValue test comes first, so that such a value skips appendEscaped, which would double its
// "@" and change its meaning on the next read.
QByteArray written(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<RawValue>())
        return value.value<RawValue>().text.toUtf8();
    if (!value.isValid())
        return "@Invalid()";
    QByteArray out;
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        const QStringList items = value.toStringList();
        // An empty list shares its form with an invalid value and reads back as one.
        if (items.isEmpty())
            return "@Invalid()";
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0)
                out += ", ";
            // A one-entry list has no comma, so it reads back as a single text; Preferences::list
            // accepts that form.
            appendEscaped(out, items.at(i), items.size() > 1);
        }
        return out;
    }
    // Numbers and booleans are stored as their text, such as "8080" or "true", and come back as
    // texts.
    appendEscaped(out, value.toString(), false);
    return out;
}

} // namespace

QSettings::Format format()
{
    // registerFormat hands out a new format at each call; the static makes every caller share one.
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("conf"), read, write);
    return registered;
}

// Lines that are neither a section nor an assignment are skipped, so a damaged line does not cost
// the rest of the file.
bool read(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray data = device.readAll();
    QString section;
    qsizetype i = 0;
    while (i < data.size()) {
        // One line, with its continuations (a backslash before the break).
        const qsizetype start = i;
        // Position in `data`, not in the line, of the first "=" outside quotes; later ones belong
        // to the value.
        qsizetype equals = -1;
        bool inQuotes = false;
        while (i < data.size() && data.at(i) != '\n' && data.at(i) != '\r') {
            const char ch = data.at(i);
            // Steps over the escaped character too, so `\"` does not toggle the quotes and a
            // backslash before a break joins the next line.
            if (ch == '\\' && i + 1 < data.size()) {
                const char next = data.at(i + 1);
                i += 2;
                if ((next == '\r' || next == '\n') && i < data.size() &&
                    (data.at(i) == '\r' || data.at(i) == '\n') && data.at(i) != next)
                    ++i;
                continue;
            }
            if (ch == '"')
                inQuotes = !inQuotes;
            else if (ch == '=' && !inQuotes && equals < 0)
                equals = i;
            ++i;
        }
        const qsizetype end = i;
        const QByteArray line = data.mid(start, end - start);
        while (i < data.size() && (data.at(i) == '\n' || data.at(i) == '\r'))
            ++i;

        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            // With no closing bracket, the length -1 takes the rest of the line as the name.
            section = unescapeKey(trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed());
            // Keys under [General] carry no group prefix in the map, matching how write() places
            // them.
            if (section.compare(u"general", Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        if (equals < 0)
            continue;
        const QString key = unescapeKey(data.mid(start, equals - start).trimmed());
        if (key.isEmpty())
            continue;
        const QByteArray value = data.mid(equals + 1, end - equals - 1).trimmed();
        // A key that occurs twice keeps its last value.
        map.insert(section.isEmpty() ? key : section + u'/' + key, valueOf(value));
    }
    return true;
}

bool write(QIODevice &device, const QSettings::SettingsMap &map)
{
    // Keys without a group first, under [General], then each group in order.
    QByteArray out;
    QString current;
    // Needed because `current` starts empty, just like the group of the general pass: without it,
    // [General] would get no header.
    bool first = true;
    const auto writeSection = [&](bool general) {
        for (auto it = map.begin(); it != map.end(); ++it) {
            // Only the first "/" separates the group: "net/proxy/port" goes under [net] as
            // `proxy\port`. The map is sorted, so keys sharing a group are adjacent and its header
            // appears once.
            const qsizetype slash = it.key().indexOf(u'/');
            if (general != (slash < 0))
                continue;
            const QString group = general ? QString() : it.key().left(slash);
            if (first || group != current) {
                if (!first)
                    out += '\n';
                out += '[' + (general ? QByteArray("General") : escapeKey(group)) + "]\n";
                current = group;
                first = false;
            }
            out += escapeKey(general ? it.key() : it.key().mid(slash + 1)) + '=' + written(it.value()) + '\n';
        }
    };
    // Two passes, because keys without a group are sorted in among the others: "lang", "net/port",
    // "tun".
    writeSection(true);
    writeSection(false);
    return device.write(out) == out.size();
}

} // namespace plain_ini
