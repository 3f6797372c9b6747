#pragma once

#include <nlohmann/json.hpp>

#include <QtGlobal>

#include <cstdint>
#include <limits>
#include <optional>

// Cuts JSON numbers to whole numbers, the one way every reader does it: the fraction is dropped
// (toward zero), and the result must lie in a range. A number outside the range is refused, or
// clamped to the nearer end where the caller says so. Numbers that are not finite are always
// refused.
namespace json_number {

enum class OutOfRange { Refuse, Clamp };

struct Range
{
    qint64 min = std::numeric_limits<qint64>::min();
    qint64 max = std::numeric_limits<qint64>::max();
    OutOfRange outside = OutOfRange::Refuse;
};

// Byte counts: never negative; a count beyond what 64 bits hold reads as the largest one.
inline constexpr Range kByteCount{0, std::numeric_limits<qint64>::max(), OutOfRange::Clamp};

// The three forms a JSON reader hands out.
std::optional<qint64> cut(std::int64_t value, Range range = {});
std::optional<qint64> cut(std::uint64_t value, Range range = {});
std::optional<qint64> cut(double value, Range range = {});

// Any JSON number; none for every other kind of value.
std::optional<qint64> cut(const nlohmann::ordered_json &value, Range range = {});

// a + b for values of at least 0, held at the largest value instead of overflowing.
qint64 saturatingAdd(qint64 a, qint64 b);

} // namespace json_number
