#pragma once

#include "models/live_connection.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>
#include <string_view>

// Room after the text that lets the readers below read an answer in place (QByteArray::capacity()
// at least its size plus this); an answer without it is copied first.
inline constexpr qsizetype kConnectionsPadding = 64;

// One connection as the refresh reads a newcomer: counts, route and start decoded, its texts still
// UTF-8, viewed where they lie (valid only during the call that hands them over), so that a list of
// thousands makes no text of its own until a row is shown.
struct ConnectionFields
{
    std::string_view id;
    std::string_view host; // the host, else the destination address; empty: neither
    std::string_view port;
    std::string_view network = "tcp"; // as given, or the engine's default
    bool proxied = false;
    qint64 upload = 0;
    qint64 download = 0;
    qint64 startMs = 0; // since the epoch; the time of reading when the engine gave none readable
};

// The connection those fields describe, as LiveConnection::fromJson reads it.
LiveConnection liveConnection(const ConnectionFields &fields);

// Reads the engine's `/connections` answer (UTF-8 JSON) into live connections, newest first.
// The connections screen asks for it every second and the engine may report thousands, so this
// reads the answer without building a general JSON tree, with the same fallbacks and the same
// strictness as LiveConnection::fromJson. None for anything malformed.
std::optional<QList<LiveConnection>> readConnectionList(const QByteArray &utf8);

// The same answer for a reader that keeps the connections it read before and wants what changed
// (the connections screen, every second): for each connection, in answer order, `known` gets its
// id (UTF-8, as sent) and byte counts and tells whether the reader holds it already; only the others
// are read in full and handed to `added`; without `known`, a reader that holds nothing, all are. Shapes are
// checked as strictly as above. False when the answer is malformed: the reader then drops whatever it was
// handed. `noticed`, when given, gets each id as soon as it is read, before the rest of its connection: time
// for the reader to fetch what `known` will look at.
using KnownConnection = std::function<bool(std::string_view id, qint64 upload, qint64 download)>;
using AddedConnection = std::function<void(const ConnectionFields &)>;
using NoticedConnection = std::function<void(std::string_view id)>;
bool readConnectionChanges(const QByteArray &utf8, const KnownConnection &known, const AddedConnection &added,
                           const NoticedConnection &noticed = {});
