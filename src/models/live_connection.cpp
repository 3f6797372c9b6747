/*
 * Turns one connection object into a LiveConnection: shapes are checked as the fields are read,
 * and gaps are filled with defaults. The start time has its own fixed-position parser, which
 * computes UTC milliseconds directly and hands unfamiliar layouts to Qt.
 */
#include "models/live_connection.h"

#include "models/json_errors.h"
#include "models/json_number.h"
#include "models/json_read.h"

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

// Reads count ASCII digits from at, or gives -1 if one is something else. The caller makes sure
// that the span lies inside s.
int digits(QStringView s, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = s[i].unicode();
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
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    const auto viaQt = [s]() {
        QString trimmed = s.toString();
        // The search starts after the "T", or at the beginning when there is none.
        const qsizetype dot = trimmed.indexOf(QLatin1Char('.'), trimmed.indexOf(QLatin1Char('T')) + 1);
        if (dot >= 0) {
            qsizetype end = dot + 1;
            while (end < trimmed.size() && trimmed.at(end).isDigit())
                ++end;
            // For a fraction of six digits, end - dot - 4 is 3, so the last three digits go and
            // any zone after them stays.
            if (end - dot - 1 > 3) // Qt reads the fraction only up to milliseconds
                trimmed.remove(dot + 4, end - dot - 4);
        }
        return QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    };
    // The size is tested first, which makes the fixed positions readable: 19 characters of date
    // and time and at least one more.
    if (s.size() < 20 || s[4] != u'-' || s[7] != u'-' || (s[10] != u'T' && s[10] != u't') || s[13] != u':' ||
        s[16] != u':')
        return viaQt();
    const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    // A -1 from digits() fails these limits as well. QDate catches days the month lacks, such as
    // 30 February.
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || !QDate(year, month, day).isValid())
        return viaQt();
    qsizetype at = 19;
    int millis = 0;
    if (at < s.size() && s[at] == u'.') {
        ++at;
        const qsizetype first = at;
        while (at < s.size() && s[at].isDigit()) {
            // Digits after the third are skipped, not rounded.
            if (at - first < 3)
                millis = millis * 10 + (s[at].unicode() - u'0');
            ++at;
        }
        if (at == first)
            return {};
        // Scales short fractions to milliseconds: ".5" goes from 5 to 50 to 500.
        for (qsizetype n = at - first; n < 3; ++n)
            millis *= 10;
    }
    int offsetSeconds = 0;
    // Comparing with the size makes sure that the zone is the last thing in the text.
    if (at == s.size() - 1 && (s[at] == u'Z' || s[at] == u'z')) {
        offsetSeconds = 0;
    } else if (at == s.size() - 6 && (s[at] == u'+' || s[at] == u'-') && s[at + 3] == u':') {
        const int oh = digits(s, at + 1, 2), om = digits(s, at + 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59)
            return {};
        offsetSeconds = (oh * 3600 + om * 60) * (s[at] == u'-' ? -1 : 1);
    } else {
        return viaQt();
    }
    // The offset is subtracted because local time runs ahead of UTC when it is positive:
    // 12:30:15+08:00 is 04:30:15 UTC.
    const qint64 seconds =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + millis, Qt::UTC);
}
