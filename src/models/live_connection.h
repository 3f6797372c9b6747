#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>

// One connection that the engine reports as open. A plain value, replaced as a whole.
struct LiveConnection
{
    QString id;
    QString host;
    QString port;
    QString network;
    bool proxied = false;
    qint64 upload = 0;
    qint64 download = 0;
    QDateTime start;

    // Lenient where the engine may leave things out (see the fallbacks in the source), strict on
    // shapes: a `metadata` that is not an object, `chains` that is not a list or a byte count
    // that is not a number raise TypeError.
    static LiveConnection fromJson(const nlohmann::ordered_json &object);

    // RFC 3339 as the engine writes it (any number of fraction digits, `Z` or an offset), read
    // without Qt's general parser, which is slow for thousands; other ISO-8601 forms go through
    // Qt. Invalid when it is neither.
    static QDateTime parseStart(QStringView text);
    // The same from UTF-8, as milliseconds since the epoch; none when it is unreadable.
    static std::optional<qint64> parseStartMsecs(std::string_view utf8);

    bool operator==(const LiveConnection &) const = default;
};
