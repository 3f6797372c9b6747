#include "core/connections_reader.h"

#include "models/json_number.h"

#include <simdjson.h>

#include <algorithm>
#include <vector>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Thrown for a value of the wrong kind; the whole answer is then unusable.
struct WrongShape
{
};

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// A value written as text: texts as they are, anything else as compact JSON.
QString toText(const element &value)
{
    if (value.type() == element_type::STRING)
        return text(std::string_view(value));
    return QString::fromStdString(simdjson::minify(value));
}

// The value under key, or none when absent or null.
std::optional<element> find(const element &object, std::string_view key)
{
    if (object.type() != element_type::OBJECT)
        return std::nullopt;
    element value;
    if (object.get_object().at_key(key).get(value) != simdjson::SUCCESS ||
        value.type() == element_type::NULL_VALUE)
        return std::nullopt;
    return value;
}

qint64 byteCount(const element &value)
{
    std::optional<qint64> count;
    switch (value.type()) {
    case element_type::INT64:
        count = json_number::cut(int64_t(value), json_number::kByteCount);
        break;
    case element_type::UINT64:
        count = json_number::cut(uint64_t(value), json_number::kByteCount);
        break;
    case element_type::DOUBLE:
        count = json_number::cut(double(value), json_number::kByteCount);
        break;
    default:
        break;
    }
    if (!count)
        throw WrongShape{};
    return *count;
}

// A small text the engine repeats on every connection, without an allocation for it.
QString networkText(const element &value)
{
    if (value.type() == element_type::STRING) {
        const std::string_view name(value);
        if (name == "tcp")
            return QStringLiteral("tcp");
        if (name == "udp")
            return QStringLiteral("udp");
    }
    return toText(value);
}

// Each object is walked once, field by field, instead of being searched once per field.
LiveConnection connectionFrom(const element &value)
{
    simdjson::dom::object object;
    if (value.get(object) != simdjson::SUCCESS)
        throw WrongShape{};
    std::optional<element> id, metadata, chains, upload, download, start;
    for (const simdjson::dom::key_value_pair field : object) {
        std::optional<element> *slot = nullptr;
        if (field.key == "id")
            slot = &id;
        else if (field.key == "metadata")
            slot = &metadata;
        else if (field.key == "chains")
            slot = &chains;
        else if (field.key == "upload")
            slot = &upload;
        else if (field.key == "download")
            slot = &download;
        else if (field.key == "start")
            slot = &start;
        if (slot) // null counts as absent
            *slot = field.value.is_null() ? std::nullopt : std::optional<element>(field.value);
    }

    LiveConnection c;
    c.network = QStringLiteral("tcp");
    if (metadata) {
        simdjson::dom::object fields;
        if (metadata->get(fields) != simdjson::SUCCESS)
            throw WrongShape{};
        std::optional<element> host, ip, port, network;
        for (const simdjson::dom::key_value_pair field : fields) {
            std::optional<element> *slot = nullptr;
            if (field.key == "host")
                slot = &host;
            else if (field.key == "destinationIP")
                slot = &ip;
            else if (field.key == "destinationPort")
                slot = &port;
            else if (field.key == "network")
                slot = &network;
            if (slot)
                *slot = field.value.is_null() ? std::nullopt : std::optional<element>(field.value);
        }
        if (host && host->type() == element_type::STRING && !std::string_view(*host).empty())
            c.host = text(std::string_view(*host));
        else if (ip)
            c.host = toText(*ip);
        if (port)
            c.port = toText(*port);
        if (network)
            c.network = networkText(*network);
    }
    if (c.host.isEmpty())
        c.host = QStringLiteral("-");

    if (chains) {
        simdjson::dom::array list;
        if (chains->get(list) != simdjson::SUCCESS)
            throw WrongShape{};
        if (list.size() > 0)
            c.proxied = toText(list.at(0).value()) != QLatin1String("direct");
    }

    if (id)
        c.id = toText(*id);
    c.upload = upload ? byteCount(*upload) : 0;
    c.download = download ? byteCount(*download) : 0;
    if (start)
        c.start = LiveConnection::parseStart(toText(*start));
    if (!c.start.isValid())
        c.start = QDateTime::currentDateTime();
    return c;
}

} // namespace

std::optional<QList<LiveConnection>> readConnectionList(const QByteArray &utf8)
{
    // One parser and one padded input buffer kept for the life of the program: their memory is
    // reused on every poll instead of being asked for anew.
    static simdjson::dom::parser parser;
    static std::vector<char> input;
    if (input.size() < size_t(utf8.size()) + simdjson::SIMDJSON_PADDING)
        input.resize(size_t(utf8.size()) + simdjson::SIMDJSON_PADDING);
    std::copy(utf8.cbegin(), utf8.cend(), input.begin());
    element document;
    if (parser.parse(input.data(), size_t(utf8.size()), false).get(document) != simdjson::SUCCESS ||
        document.type() != element_type::OBJECT)
        return std::nullopt;
    try {
        QList<LiveConnection> list;
        if (const auto connections = find(document, "connections")) {
            if (connections->type() != element_type::ARRAY)
                return std::nullopt;
            const simdjson::dom::array items(*connections);
            list.reserve(qsizetype(items.size()));
            for (const element item : items)
                list.append(connectionFrom(item));
        }
        // Sorting plain instants and moving each record once beats sorting the records.
        std::vector<std::pair<qint64, qsizetype>> order;
        order.reserve(size_t(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i)
            order.emplace_back(list.at(i).start.toMSecsSinceEpoch(), i);
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        QList<LiveConnection> sorted;
        sorted.reserve(list.size());
        for (const auto &entry : order)
            sorted.append(std::move(list[entry.second]));
        return sorted;
    } catch (const WrongShape &) {
        return std::nullopt;
    } catch (const simdjson::simdjson_error &) {
        return std::nullopt;
    }
}
