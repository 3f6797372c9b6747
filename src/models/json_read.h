#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <string_view>

// Small readers shared by the records built from JSON objects.
namespace json_read {

using Json = nlohmann::ordered_json;

// The value under key, or nullptr when the key is absent or the value is null.
const Json *find(const Json &object, std::string_view key);

// A value written as text the way a script would print it: texts as they are, numbers in
// decimal, anything else as compact JSON.
QString toText(const Json &value);

// A decimal integer, surrounded by optional white space; anything else is a FormatError.
qint64 parseInteger(const QString &text);

} // namespace json_read
