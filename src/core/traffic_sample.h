#pragma once

#include <QString>

#include <optional>

// One line of the engine's traffic stream: bytes per second in each direction.
struct TrafficSample
{
    qint64 up = 0;
    qint64 down = 0;

    // A JSON object with numbers `up` and `down` of at least 0, each cut toward zero; none for
    // anything else.
    static std::optional<TrafficSample> parse(const QString &line);
};
