#pragma once

#include "models/live_connection.h"

#include <QByteArray>
#include <QList>

#include <optional>

// Reads the engine's `/connections` answer (UTF-8 JSON) into live connections, newest first.
// The connections screen asks for it every second and the engine may report thousands, so this
// reads the answer without building a general JSON tree, with the same fallbacks and the same
// strictness as LiveConnection::fromJson. None for anything malformed.
std::optional<QList<LiveConnection>> readConnectionList(const QByteArray &utf8);
