#include "core/traffic_sample.h"

#include "models/json_read.h"

#include <cmath>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

std::optional<qint64> wholeNumber(const Json &object, std::string_view key)
{
    const Json *value = json_read::find(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(v);
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    const double cut = std::trunc(value->get<double>());
    // 2^63 itself is out of range, so compare against it with the bound excluded.
    if (!std::isfinite(cut) || cut >= 9223372036854775808.0 || cut < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(cut);
}

} // namespace

std::optional<TrafficSample> TrafficSample::parse(const QString &line)
{
    const Json object = Json::parse(line.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto up = wholeNumber(object, "up");
    const auto down = wholeNumber(object, "down");
    if (!up || !down)
        return std::nullopt;
    return TrafficSample{*up, *down};
}
