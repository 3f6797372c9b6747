#include "models/live_connection.h"

#include "models/json_errors.h"
#include "models/json_number.h"
#include "models/json_read.h"

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;
using json_read::find;
using json_read::toText;

qint64 byteCount(const Json &object, std::string_view key)
{
    const Json *value = find(object, key);
    if (!value)
        return 0;
    if (!value->is_number())
        throw TypeError("connection field " + std::string(key) + " is not a byte count");
    // Finite numbers always give a value here because kByteCount clamps: -5 becomes 0 and 1e30 the
    // largest qint64.
    return *json_number::cut(*value, json_number::kByteCount);
}

template <typename Char> int digits(const Char *s, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = char16_t(s[i]);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(int y, int m, int d)
{
    // Years are counted from March, so the leap day comes last; January and February belong to the
    // year before.
    y -= m <= 2;
    // Rounds down for negative years too. An era is 400 years, or 146097 days.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // Day of the March-based year: 1 January is month 10, so (1530 + 2) / 5 + 1 - 1 = 306.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 the era is 4 and
    // doe is 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// A missing or unreadable start becomes the current time, so reading the same object twice can
// give values that compare unequal.
QDateTime startTime(const Json &object)
{
    if (const Json *value = find(object, "start")) {
        const QDateTime parsed = LiveConnection::parseStart(toText(*value));
        if (parsed.isValid())
            return parsed;
    }
    return QDateTime::currentDateTime();
}

bool leapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

enum class Form { read, invalid, other };

// RFC 3339 as the engine writes it, YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM), read into
// milliseconds since the epoch from UTF-8 or UTF-16 alike; `other` for any other form, which Qt's
// reader then decides on.
template <typename Char> Form readRfc3339(const Char *s, qsizetype size, qint64 &msecs)
{
    if (size < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' ||
        s[16] != ':')
        return Form::other;
    const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Year 0 is no year of QDate's: Qt's reader has its say on it.
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && leapYear(year)) || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return Form::other;
    qsizetype at = 19;
    int millis = 0;
    // Any digit Qt knows, as before (UTF-8 comes here as ASCII only).
    const auto isDigit = [](Char c) { return QChar(char16_t(c)).isDigit(); };
    if (at < size && s[at] == '.') {
        ++at;
        const qsizetype first = at;
        while (at < size && isDigit(s[at])) {
            if (at - first < 3)
                millis = millis * 10 + int(s[at] - '0');
            ++at;
        }
        if (at == first)
            return Form::invalid;
        for (qsizetype n = at - first; n < 3; ++n)
            millis *= 10;
    }
    int offsetSeconds = 0;
    if (at == size - 1 && (s[at] == 'Z' || s[at] == 'z')) {
        offsetSeconds = 0;
    } else if (at == size - 6 && (s[at] == '+' || s[at] == '-') && s[at + 3] == ':') {
        const int oh = digits(s, at + 1, 2), om = digits(s, at + 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59)
            return Form::invalid;
        offsetSeconds = (oh * 3600 + om * 60) * (s[at] == '-' ? -1 : 1);
    } else {
        return Form::other;
    }
    const qint64 seconds =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    msecs = seconds * 1000 + millis;
    return Form::read;
}

} // namespace

LiveConnection LiveConnection::fromJson(const Json &object)
{
    if (!object.is_object())
        throw TypeError("connection is not an object");

    // Static, so that the reference below has a living empty object to bind to when metadata is
    // absent.
    static const Json kNoMetadata = Json::object();
    const Json *metadataValue = find(object, "metadata");
    if (metadataValue && !metadataValue->is_object())
        throw TypeError("connection metadata is not an object");
    const Json &metadata = metadataValue ? *metadataValue : kNoMetadata;

    LiveConnection c;
    const Json *host = find(metadata, "host");
    // An empty or non-text host counts as absent, and the destination address takes its place.
    if (host && host->is_string() && !host->get_ref<const std::string &>().empty()) {
        c.host = toText(*host);
    } else if (const Json *ip = find(metadata, "destinationIP")) {
        c.host = toText(*ip);
    }
    // Also covers a destination address that is itself empty.
    if (c.host.isEmpty())
        c.host = QStringLiteral("-");

    const Json *chainsValue = find(object, "chains");
    if (chainsValue && !chainsValue->is_array())
        throw TypeError("connection chains is not a list");

    const Json *id = find(object, "id");
    c.id = id ? toText(*id) : QString();
    const Json *port = find(metadata, "destinationPort");
    c.port = port ? toText(*port) : QString();
    const Json *network = find(metadata, "network");
    c.network = network ? toText(*network) : QStringLiteral("tcp");

    // Only the first entry decides. With no chain, or an empty one, the connection counts as not
    // proxied.
    if (chainsValue && !chainsValue->empty())
        c.proxied = toText(chainsValue->front()) != QLatin1String("direct");

    c.upload = byteCount(object, "upload");
    c.download = byteCount(object, "download");
    c.start = startTime(object);
    return c;
}

QDateTime LiveConnection::parseStart(QStringView s)
{
    qint64 msecs = 0;
    switch (readRfc3339(s.utf16(), s.size(), msecs)) {
    case Form::read:
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    case Form::invalid:
        return {};
    case Form::other:
        break;
    }
    // Other ISO-8601 forms; Qt reads the fraction only up to milliseconds.
    QString trimmed = s.toString();
    const qsizetype dot = trimmed.indexOf(QLatin1Char('.'), trimmed.indexOf(QLatin1Char('T')) + 1);
    if (dot >= 0) {
        qsizetype end = dot + 1;
        while (end < trimmed.size() && trimmed.at(end).isDigit())
            ++end;
        if (end - dot - 1 > 3)
            trimmed.remove(dot + 4, end - dot - 4);
    }
    return QDateTime::fromString(trimmed, Qt::ISODateWithMs);
}

std::optional<qint64> LiveConnection::parseStartMsecs(std::string_view utf8)
{
    const bool ascii = std::all_of(utf8.cbegin(), utf8.cend(), [](char c) { return quint8(c) < 0x80; });
    qint64 msecs = 0;
    switch (ascii ? readRfc3339(utf8.data(), qsizetype(utf8.size()), msecs) : Form::other) {
    case Form::read:
        return msecs;
    case Form::invalid:
        return std::nullopt;
    case Form::other:
        break;
    }
    const QDateTime other = parseStart(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    return other.isValid() ? std::optional(other.toMSecsSinceEpoch()) : std::nullopt;
}
