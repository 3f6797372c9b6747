/*
 * Reads typed fields out of a JSON object and throws a FormatError that names the record and the
 * key when one does not fit. Lookups go through json_read::find, so null counts as missing. The
 * required text and time readers build on their optional forms, and the number readers share
 * toNumber. Times are first matched against a pattern, then rewritten into the one form that Qt is
 * asked to parse.
 */
#include "models/record_fields.h"

#include "models/json_errors.h"
#include "models/json_number.h"
#include "models/json_read.h"

#include <QRegularExpression>

#include <limits>

namespace record_fields {

namespace {

// Does not return, which is why callers may use a pointer or optional right after the check that
// calls it.
[[noreturn]] void fail(const char *record, const char *key, const char *problem)
{
    throw FormatError(std::string(record) + ": \"" + key + "\" " + problem);
}

qint64 toNumber(const Json &value, const char *record, const char *key, qint64 min, qint64 max)
{
    if (!value.is_number())
        fail(record, key, "must be a number");
    // The range keeps its default of refusing, so a number outside it throws instead of being
    // clamped. A fraction is dropped: 30.9 reads as 30.
    const std::optional<qint64> whole = json_number::cut(value, {min, max});
    if (!whole)
        fail(record, key, "is out of range");
    return *whole;
}

} // namespace

const Json &requireObject(const Json &value, const char *record)
{
    if (!value.is_object())
        throw FormatError(std::string(record) + ": not a JSON object");
    return value;
}

QString text(const Json &object, const char *record, const char *key)
{
    // A value of the wrong kind already throws in here, so an empty result can only mean absent or
    // null.
    const auto value = optionalText(object, record, key);
    if (!value)
        fail(record, key, "is missing");
    return *value;
}

std::optional<QString> optionalText(const Json &object, const char *record, const char *key)
{
    const Json *value = json_read::find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(record, key, "must be text");
    return QString::fromStdString(value->get<std::string>());
}

qint64 number(const Json &object, const char *record, const char *key, qint64 min, qint64 max)
{
    const Json *value = json_read::find(object, key);
    if (!value)
        fail(record, key, "is missing");
    return toNumber(*value, record, key, min, max);
}

std::optional<qint64> optionalNumber(const Json &object, const char *record, const char *key, qint64 min,
                                     qint64 max)
{
    const Json *value = json_read::find(object, key);
    if (!value)
        return std::nullopt;
    return toNumber(*value, record, key, min, max);
}

int intNumber(const Json &object, const char *record, const char *key)
{
    // The cast loses nothing, since number() has held the value to the limits of int.
    return static_cast<int>(
        number(object, record, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<int> optionalIntNumber(const Json &object, const char *record, const char *key)
{
    const auto value =
        optionalNumber(object, record, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!value)
        return std::nullopt;
    return static_cast<int>(*value);
}

// The fallback stands in only for an absent or null value; one of another kind, such as 1 or
// "true", throws.
bool optionalBool(const Json &object, const char *record, const char *key, bool fallback)
{
    const Json *value = json_read::find(object, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        fail(record, key, "must be true or false");
    return value->get<bool>();
}

QDateTime timestamp(const Json &object, const char *record, const char *key)
{
    const auto value = optionalTimestamp(object, record, key);
    if (!value)
        fail(record, key, "is missing");
    return *value;
}

std::optional<QDateTime> optionalTimestamp(const Json &object, const char *record, const char *key)
{
    const auto value = optionalText(object, record, key);
    if (!value)
        return std::nullopt;
    // An optional time may be left out, but one that is present must parse: bad text throws
    // instead of reading as none.
    const auto parsed = parseTimestamp(*value);
    if (!parsed)
        fail(record, key, "is not an ISO-8601 time");
    return parsed;
}

// Returns a reference into the parent object, so the parent must outlive its use. The same holds
// for array().
const Json &object(const Json &object, const char *record, const char *key)
{
    const Json *value = json_read::find(object, key);
    if (!value)
        fail(record, key, "is missing");
    if (!value->is_object())
        fail(record, key, "must be an object");
    return *value;
}

const Json &array(const Json &object, const char *record, const char *key)
{
    const Json *value = json_read::find(object, key);
    if (!value)
        fail(record, key, "is missing");
    if (!value->is_array())
        fail(record, key, "must be an array");
    return *value;
}

std::optional<QDateTime> parseTimestamp(const QString &text)
{
    // Qt reads the ISO forms with "T"; a space between date and time is also ISO-8601 usage.
    // Fractions finer than milliseconds are cut to milliseconds, which Qt can hold.
    static const QRegularExpression shape(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?)?)"
                       R"((Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    // Group 1 is the date, 2 the time, 3 the fraction and 4 the zone. Only the date is required.
    const auto match = shape.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString normal = match.captured(1);
    if (match.hasCaptured(2)) {
        normal += u'T' + match.captured(2);
        // Padding and cutting give exactly three digits: "5" becomes "500" and "123456" becomes
        // "123". A decimal comma turns into a point here.
        if (match.hasCaptured(3))
            normal += u'.' + (match.captured(3) + QStringLiteral("00")).left(3);
    }
    // Brings the zone to "Z" or "+HH:MM": "+08" has three characters and gains ":00", while
    // "+0800" has five and gets its colon at position 3.
    QString zone = match.captured(4);
    if (zone == u"z")
        zone = QStringLiteral("Z");
    else if (zone.size() == 3)
        zone += QStringLiteral(":00");
    else if (zone.size() == 5)
        zone.insert(3, u':');
    // The pattern lets a zone follow a bare date, as in "2024-05-01Z"; that is refused here.
    if (!zone.isEmpty() && !match.hasCaptured(2))
        return std::nullopt;
    // The pattern checks only the shape, so a month 13 is caught by Qt. Without a zone, Qt takes
    // the text as local time.
    const QDateTime parsed = QDateTime::fromString(normal + zone, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace record_fields
