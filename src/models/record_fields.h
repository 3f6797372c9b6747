#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>

// Strict readers for one key of a JSON object. Every failure is a FormatError whose message
// names the record (or answer) and the key, so a malformed answer can be traced.
namespace record_fields {

using Json = nlohmann::ordered_json;

const Json &requireObject(const Json &value, const char *record);

QString text(const Json &object, const char *record, const char *key);
std::optional<QString> optionalText(const Json &object, const char *record, const char *key);

// Any JSON number, its fractional part dropped; it must fit the range given.
qint64 number(const Json &object, const char *record, const char *key, qint64 min, qint64 max);
std::optional<qint64> optionalNumber(const Json &object, const char *record, const char *key, qint64 min,
                                     qint64 max);
int intNumber(const Json &object, const char *record, const char *key);
std::optional<int> optionalIntNumber(const Json &object, const char *record, const char *key);

bool optionalBool(const Json &object, const char *record, const char *key, bool fallback);

QDateTime timestamp(const Json &object, const char *record, const char *key);
std::optional<QDateTime> optionalTimestamp(const Json &object, const char *record, const char *key);

const Json &object(const Json &object, const char *record, const char *key);
const Json &array(const Json &object, const char *record, const char *key);

// An ISO-8601 text: with a zone designator or offset it is that instant, without one local time.
std::optional<QDateTime> parseTimestamp(const QString &text);

} // namespace record_fields
