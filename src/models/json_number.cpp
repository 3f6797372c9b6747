/*
 * Brings each JSON number form down to a signed 64-bit value within the caller's range. The JSON
 * overload picks the reader by stored kind, and the unsigned and double readers hand over to the
 * signed one once the value is known to fit.
 */
#include "models/json_number.h"

#include <cmath>

namespace json_number {

namespace {

std::optional<qint64> outside(qint64 nearest, Range range)
{
    if (range.outside == OutOfRange::Clamp)
        return nearest;
    return std::nullopt;
}

} // namespace

std::optional<qint64> cut(std::int64_t value, Range range)
{
    if (value < range.min)
        return outside(range.min, range);
    if (value > range.max)
        return outside(range.max, range);
    return value;
}

std::optional<qint64> cut(std::uint64_t value, Range range)
{
    // A negative maximum is tested first, because cast to unsigned it would become a huge limit.
    if (range.max < 0 || value > static_cast<std::uint64_t>(range.max))
        return outside(range.max, range);
    return cut(static_cast<std::int64_t>(value), range);
}

std::optional<qint64> cut(double value, Range range)
{
    const double whole = std::trunc(value);
    if (!std::isfinite(whole))
        return std::nullopt;
    // Compared as doubles, so nothing out of range reaches the cast; 2^63 itself is already out.
    if (whole < static_cast<double>(range.min))
        return outside(range.min, range);
    // The largest qint64 rounds up to 2^63 as a double, so ">" alone would let 2^63 through to the
    // cast.
    if (whole >= std::ldexp(1.0, 63) || whole > static_cast<double>(range.max))
        return outside(range.max, range);
    return cut(static_cast<std::int64_t>(whole), range);
}

std::optional<qint64> cut(const nlohmann::ordered_json &value, Range range)
{
    // Must come first: is_number_integer() is also true for unsigned values.
    if (value.is_number_unsigned())
        return cut(value.get<std::uint64_t>(), range);
    if (value.is_number_integer())
        return cut(value.get<std::int64_t>(), range);
    if (value.is_number_float())
        return cut(value.get<double>(), range);
    return std::nullopt;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    // With a at least 0 the subtraction cannot overflow, while testing a + b would come too late.
    if (b > std::numeric_limits<qint64>::max() - a)
        return std::numeric_limits<qint64>::max();
    return a + b;
}

} // namespace json_number
