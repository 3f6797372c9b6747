#include "models/live_connection.h"

#include "models/json_errors.h"
#include "models/json_read.h"

#include <cmath>

namespace {

using Json = nlohmann::ordered_json;
using json_read::find;
using json_read::toText;

qint64 byteCount(const Json &object, std::string_view key)
{
    const Json *value = find(object, key);
    if (!value)
        return 0;
    if (value->is_number_integer())
        return value->is_number_unsigned() ? static_cast<qint64>(value->get<std::uint64_t>())
                                           : value->get<qint64>();
    if (value->is_number_float()) {
        const double cut = std::trunc(value->get<double>());
        if (std::isfinite(cut) && std::abs(cut) < 9.0e18)
            return static_cast<qint64>(cut);
    }
    throw TypeError("connection field " + std::string(key) + " is not a byte count");
}

// The engine writes nanoseconds; Qt reads the fraction only up to milliseconds.
QString withMillisecondFraction(const QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'), text.indexOf(QLatin1Char('T')) + 1);
    if (dot < 0)
        return text;
    qsizetype end = dot + 1;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    if (end - dot - 1 <= 3)
        return text;
    return text.left(dot + 4) + text.mid(end);
}

QDateTime startTime(const Json &object)
{
    if (const Json *value = find(object, "start")) {
        const QDateTime parsed =
            QDateTime::fromString(withMillisecondFraction(toText(*value)), Qt::ISODateWithMs);
        if (parsed.isValid())
            return parsed;
    }
    return QDateTime::currentDateTime();
}

} // namespace

LiveConnection LiveConnection::fromJson(const Json &object)
{
    if (!object.is_object())
        throw TypeError("connection is not an object");

    static const Json kNoMetadata = Json::object();
    const Json *metadataValue = find(object, "metadata");
    if (metadataValue && !metadataValue->is_object())
        throw TypeError("connection metadata is not an object");
    const Json &metadata = metadataValue ? *metadataValue : kNoMetadata;

    LiveConnection c;
    const Json *host = find(metadata, "host");
    if (host && host->is_string() && !host->get_ref<const std::string &>().empty()) {
        c.host = toText(*host);
    } else if (const Json *ip = find(metadata, "destinationIP")) {
        c.host = toText(*ip);
    }
    if (c.host.isEmpty())
        c.host = QStringLiteral("-");

    const Json *chainsValue = find(object, "chains");
    if (chainsValue && !chainsValue->is_array())
        throw TypeError("connection chains is not a list");

    const Json *id = find(object, "id");
    c.id = id ? toText(*id) : QString();
    const Json *port = find(metadata, "destinationPort");
    c.port = port ? toText(*port) : QString();
    const Json *network = find(metadata, "network");
    c.network = network ? toText(*network) : QStringLiteral("tcp");

    if (chainsValue && !chainsValue->empty())
        c.proxied = toText(chainsValue->front()) != QLatin1String("direct");

    c.upload = byteCount(object, "upload");
    c.download = byteCount(object, "download");
    c.start = startTime(object);
    return c;
}
