#include "core/connections_reader.h"

#include "core/start_order.h"

#include "models/json_number.h"

#include <QtEndian>

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

static_assert(kConnectionsPadding >= qsizetype(simdjson::SIMDJSON_PADDING));

namespace {

namespace od = simdjson::ondemand;

// Thrown for a value of the wrong kind; the whole answer is then unusable.
struct WrongShape
{
};

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// A value written as text: texts as they are, numbers in decimal, anything else as its JSON.
QString toText(od::value &value)
{
    switch (value.type()) {
    case od::json_type::string:
        return text(value.get_string());
    case od::json_type::number:
        switch (value.get_number_type()) {
        case od::number_type::signed_integer:
            return QString::number(int64_t(value.get_int64()));
        case od::number_type::unsigned_integer:
            return QString::number(uint64_t(value.get_uint64()));
        default:
            break;
        }
        break;
    default:
        break;
    }
    return text(simdjson::to_json_string(value));
}

// The field or value a walk stands at, taken by reference: a copy, read back from the stores that
// just made it, stalls each time (every field of thousands of connections each second). Values are
// passed on by reference for the same reason.
template <typename T> [[gnu::always_inline]] inline T &at(simdjson::simdjson_result<T> &item)
{
    if (item.error())
        throw simdjson::simdjson_error(item.error());
    return item.value_unsafe();
}

// Keys are compared by length first, then as fixed-size blocks the compiler inlines: this runs for
// every field of thousands of connections.
template <size_t N> bool is(std::string_view key, const char (&name)[N])
{
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// The fields of a connection the readers look at. Told apart by the key's length first, which
// leaves at most two comparisons for any key.
enum class ConnectionKey { other, id, metadata, chains, upload, download, start };

[[gnu::always_inline]] inline ConnectionKey connectionKey(std::string_view key)
{
    switch (key.size()) {
    case 2:
        return is(key, "id") ? ConnectionKey::id : ConnectionKey::other;
    case 5:
        return is(key, "start") ? ConnectionKey::start : ConnectionKey::other;
    case 6:
        return is(key, "chains")   ? ConnectionKey::chains
               : is(key, "upload") ? ConnectionKey::upload
                                   : ConnectionKey::other;
    case 8:
        return is(key, "download")   ? ConnectionKey::download
               : is(key, "metadata") ? ConnectionKey::metadata
                                     : ConnectionKey::other;
    default:
        return ConnectionKey::other;
    }
}

// The same for the fields of its metadata.
enum class MetadataKey { other, host, ip, port, network };

[[gnu::always_inline]] inline MetadataKey metadataKey(std::string_view key)
{
    switch (key.size()) {
    case 4:
        return is(key, "host") ? MetadataKey::host : MetadataKey::other;
    case 7:
        return is(key, "network") ? MetadataKey::network : MetadataKey::other;
    case 13:
        return is(key, "destinationIP") ? MetadataKey::ip : MetadataKey::other;
    case 15:
        return is(key, "destinationPort") ? MetadataKey::port : MetadataKey::other;
    default:
        return MetadataKey::other;
    }
}

// Where the first quote or backslash lies in a text's bytes after its opening quote, looked for
// eight bytes at a time: the text has the parser's padding after it, so a read past the closing
// quote stays inside the buffer. Inlined, as the small helpers below are: a call made the walk put
// its field in memory and read it back.
[[gnu::always_inline]] inline size_t quoteOrEscape(const char *text)
{
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHighs = 0x8080808080808080ULL;
    // The high bit of each zero byte; the lowest one set is exact.
    const auto zeroBytes = [](quint64 word) { return (word - kOnes) & ~word & kHighs; };
    for (size_t at = 0;; at += 8) {
        const quint64 word = qFromLittleEndian<quint64>(text + at); // its first byte lowest
        const quint64 hits = zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\\'));
        if (hits)
            return at + size_t(qCountTrailingZeroBits(hits)) / 8;
    }
}

// A key as written when it holds no escape (nearly always: no copy), else unescaped.
[[gnu::always_inline]] inline std::string_view keyOf(od::field &field)
{
    const char *raw = field.key().raw();
    const size_t end = quoteOrEscape(raw);
    if (raw[end] == '"')
        return {raw, end};
    return field.unescaped_key();
}

// A text value as written when it holds no escape, else unescaped.
[[gnu::always_inline]] inline std::string_view stringOf(od::value &value)
{
    const std::string_view token = value.raw_json_token();
    if (token.size() > 1 && token.front() == '"') {
        const size_t end = 1 + quoteOrEscape(token.data() + 1);
        if (end < token.size() && token[end] == '"')
            return token.substr(1, end - 1);
    }
    return value.get_string();
}

// A value that is not a text, written as one (numbers in decimal, anything else as its JSON); a
// text made here is kept in `room` for as long as the view is used.
std::string_view otherUtf8Text(od::value &value, std::string &room)
{
    if (value.type() == od::json_type::number) {
        switch (value.get_number_type()) {
        case od::number_type::signed_integer:
            room = std::to_string(int64_t(value.get_int64()));
            return room;
        case od::number_type::unsigned_integer:
            room = std::to_string(uint64_t(value.get_uint64()));
            return room;
        default:
            break;
        }
    }
    return simdjson::to_json_string(value);
}

// Any value as UTF-8 text, as toText() writes it; texts (nearly always) without a call.
[[gnu::always_inline]] inline std::string_view utf8Text(od::value &value, std::string &room)
{
    if (value.type() == od::json_type::string)
        return stringOf(value);
    return otherUtf8Text(value, room);
}

// null counts as absent; it is consumed when it is null.
[[gnu::always_inline]] inline bool absent(od::value &value)
{
    return value.is_null();
}

// A byte count that is not a whole number, cut as the general reader cuts it.
qint64 otherByteCount(od::value &value)
{
    std::optional<qint64> count;
    if (value.type() == od::json_type::number) {
        switch (value.get_number_type()) {
        case od::number_type::signed_integer:
            count = json_number::cut(int64_t(value.get_int64()), json_number::kByteCount);
            break;
        case od::number_type::unsigned_integer:
            count = json_number::cut(uint64_t(value.get_uint64()), json_number::kByteCount);
            break;
        default:
            count = json_number::cut(double(value.get_double()), json_number::kByteCount);
            break;
        }
    }
    if (!count)
        throw WrongShape{};
    return *count;
}

// The usual form, a whole number that fits, without a call.
[[gnu::always_inline]] inline qint64 byteCount(od::value &value)
{
    uint64_t whole = 0;
    if (value.get_uint64().get(whole) != simdjson::SUCCESS)
        return otherByteCount(value);
    if (whole <= uint64_t(std::numeric_limits<qint64>::max()))
        return qint64(whole);
    return *json_number::cut(whole, json_number::kByteCount);
}

// Texts made while reading one connection (numbers written as texts), for as long as its fields'
// views are used.
struct TextRoom
{
    std::string id, ip, port, network;
};

void readMetadata(od::value &value, ConnectionFields &f, TextRoom &room)
{
    if (value.type() != od::json_type::object)
        throw WrongShape{};
    std::string_view host, ip;
    for (auto item : od::object(value.get_object())) {
        od::field &field = at(item);
        const MetadataKey which = metadataKey(keyOf(field));
        od::value &v = field.value();
        // Every field is looked at for null: a value that only starts like it refuses the answer.
        if (absent(v) || which == MetadataKey::other)
            continue;
        switch (which) {
        case MetadataKey::host:
            if (v.type() == od::json_type::string)
                host = stringOf(v);
            break;
        case MetadataKey::ip:
            ip = utf8Text(v, room.ip);
            break;
        case MetadataKey::port:
            f.port = utf8Text(v, room.port);
            break;
        case MetadataKey::network:
            f.network = utf8Text(v, room.network);
            break;
        case MetadataKey::other:
            break;
        }
    }
    f.host = !host.empty() ? host : ip;
}

// The start as the engine writes it, in milliseconds since the epoch; none when it is unreadable.
std::optional<qint64> startFrom(od::value &value)
{
    if (value.type() == od::json_type::string)
        return LiveConnection::parseStartMsecs(stringOf(value));
    const QDateTime other = LiveConnection::parseStart(toText(value));
    return other.isValid() ? std::optional(other.toMSecsSinceEpoch()) : std::nullopt;
}

bool firstChainIsDirect(od::value &value, bool &any)
{
    if (value.type() != od::json_type::array)
        throw WrongShape{};
    for (auto item : od::array(value.get_array())) {
        od::value &first = at(item);
        any = true;
        return first.type() == od::json_type::string ? stringOf(first) == "direct"
                                                     : toText(first) == QLatin1String("direct");
    }
    return false;
}

// One connection in full, walking its object once, field by field.
ConnectionFields fieldsFrom(od::object object, TextRoom &room)
{
    ConnectionFields f;
    bool anyChain = false;
    bool direct = false;
    std::optional<qint64> start;
    for (auto item : object) {
        od::field &field = at(item);
        const ConnectionKey which = connectionKey(keyOf(field));
        od::value &value = field.value();
        if (absent(value) || which == ConnectionKey::other)
            continue;
        switch (which) {
        case ConnectionKey::id:
            f.id = utf8Text(value, room.id);
            break;
        case ConnectionKey::metadata:
            readMetadata(value, f, room);
            break;
        case ConnectionKey::chains:
            direct = firstChainIsDirect(value, anyChain);
            break;
        case ConnectionKey::upload:
            f.upload = byteCount(value);
            break;
        case ConnectionKey::download:
            f.download = byteCount(value);
            break;
        case ConnectionKey::start:
            start = startFrom(value);
            break;
        case ConnectionKey::other:
            break;
        }
    }
    f.proxied = anyChain && !direct;
    f.startMs = start ? *start : QDateTime::currentMSecsSinceEpoch();
    return f;
}

LiveConnection connectionFrom(od::object object)
{
    TextRoom room;
    return liveConnection(fieldsFrom(object, room));
}

template <typename Each> bool forEachIn(od::document &document, Each &&each);

// Visits every connection of the answer: `each` gets the object of one connection. False when
// there is no list (none or null). The parser and its padded input buffer are kept for the life of
// the program: their memory is reused on every poll instead of being asked for anew.
template <typename Each> bool forEachConnection(const QByteArray &utf8, Each &&each)
{
    static od::parser parser;
    static std::vector<char> input;
    const size_t size = size_t(utf8.size());
    // Read in place when the text brings the room the parser reads past its end; else a copy.
    if (size_t(utf8.capacity()) >= size + kConnectionsPadding) {
        od::document document = parser.iterate(utf8.constData(), size, size_t(utf8.capacity()));
        return forEachIn(document, each);
    }
    if (input.size() < size + kConnectionsPadding)
        input.resize(size + kConnectionsPadding);
    std::copy(utf8.cbegin(), utf8.cend(), input.begin());
    od::document document = parser.iterate(input.data(), size, input.size());
    return forEachIn(document, each);
}

template <typename Each> bool forEachIn(od::document &document, Each &&each)
{
    for (auto item : od::object(document.get_object())) {
        od::field &field = at(item);
        if (!is(keyOf(field), "connections"))
            continue;
        od::value &list = field.value();
        if (absent(list))
            return false;
        for (od::value item : od::array(list.get_array()))
            each(od::object(item.get_object()));
        return true;
    }
    return false;
}

} // namespace

LiveConnection liveConnection(const ConnectionFields &f)
{
    LiveConnection c;
    c.id = text(f.id);
    c.host = f.host.empty() ? QStringLiteral("-") : text(f.host);
    c.port = text(f.port);
    // Small texts every connection repeats, without an allocation for them.
    c.network = f.network == "tcp"   ? QStringLiteral("tcp")
                : f.network == "udp" ? QStringLiteral("udp")
                                     : text(f.network);
    c.proxied = f.proxied;
    c.upload = f.upload;
    c.download = f.download;
    c.start = QDateTime::fromMSecsSinceEpoch(f.startMs, Qt::UTC);
    return c;
}

std::optional<QList<LiveConnection>> readConnectionList(const QByteArray &utf8)
{
    try {
        QList<LiveConnection> list;
        forEachConnection(utf8, [&list](od::object object) { list.append(connectionFrom(object)); });
        // Sorting plain instants and moving each record once beats sorting the records.
        std::vector<std::pair<qint64, size_t>> order;
        order.reserve(size_t(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i)
            order.emplace_back(list.at(i).start.toMSecsSinceEpoch(), size_t(i));
        sortNewestFirst(order);
        QList<LiveConnection> sorted;
        sorted.reserve(list.size());
        for (const auto &entry : order)
            sorted.append(std::move(list[qsizetype(entry.second)]));
        return sorted;
    } catch (const WrongShape &) {
        return std::nullopt;
    } catch (const simdjson::simdjson_error &) {
        return std::nullopt;
    }
}

bool readConnectionChanges(const QByteArray &utf8, const KnownConnection &known, const AddedConnection &added,
                           const NoticedConnection &noticed)
{
    try {
        TextRoom room;
        if (!known) {
            // Nothing held (the first load): every connection is read in full, in one walk.
            forEachConnection(utf8, [&](od::object object) { added(fieldsFrom(object, room)); });
            return true;
        }
        std::string idText; // for an id that is not a text
        forEachConnection(utf8, [&](od::object object) {
            // The id and the counts first; the rest only for a connection the reader does not hold.
            std::string_view id;
            qint64 upload = 0;
            qint64 download = 0;
            int found = 0; // of the five fields looked at; the rest of the object is skipped
            for (auto item : object) {
                od::field &field = at(item);
                const ConnectionKey which = connectionKey(keyOf(field));
                if (which == ConnectionKey::other || which == ConnectionKey::start)
                    continue;
                od::value &value = field.value();
                const od::json_type type = value.type();
                if (type == od::json_type::null && absent(value)) {
                    // counted: null is as good as absent
                } else if (which == ConnectionKey::id) {
                    id = utf8Text(value, idText);
                    if (noticed)
                        noticed(id);
                } else if (which == ConnectionKey::upload) {
                    upload = byteCount(value);
                } else if (which == ConnectionKey::download) {
                    download = byteCount(value);
                } else if (type != (which == ConnectionKey::metadata ? od::json_type::object
                                                                     : od::json_type::array)) {
                    throw WrongShape{};
                }
                if (++found == 5)
                    break;
            }
            if (known(id, upload, download))
                return;
            object.reset();
            added(fieldsFrom(object, room));
        });
        return true;
    } catch (const WrongShape &) {
        return false;
    } catch (const simdjson::simdjson_error &) {
        return false;
    }
}
