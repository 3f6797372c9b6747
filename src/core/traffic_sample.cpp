#include "core/traffic_sample.h"

#include "models/json_number.h"
#include "models/json_read.h"

#include <limits>

namespace {

using Json = nlohmann::ordered_json;

// Bytes per second: a negative or impossibly large value makes the whole line unusable.
std::optional<qint64> rate(const Json &object, std::string_view key)
{
    const Json *value = json_read::find(object, key);
    if (!value)
        return std::nullopt;
    return json_number::cut(*value, {0, std::numeric_limits<qint64>::max()});
}

} // namespace

std::optional<TrafficSample> TrafficSample::parse(const QString &line)
{
    const Json object = Json::parse(line.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto up = rate(object, "up");
    const auto down = rate(object, "down");
    if (!up || !down)
        return std::nullopt;
    return TrafficSample{*up, *down};
}
