/*
 * Lookup and conversion helpers that treat a null value like an absent key, so callers need one
 * check for both.
 */
#include "models/json_read.h"

#include "models/json_errors.h"

namespace json_read {

const Json *find(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into the object, so it lasts only as long as that entry does.
    return &*it;
}

QString toText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

qint64 parseInteger(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    // Also reached for empty text and for values beyond 64 bits; " 42 " gives 42.
    if (!ok)
        throw FormatError("invalid integer: \"" + text.toStdString() + "\"");
    return value;
}

} // namespace json_read
