#pragma once

#include "windows/command_runner.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <array>
#include <optional>

// The user's ProxyServer, ProxyOverride and ProxyEnable, in that order, as `reg query` shows them
// (ProxyEnable as "0x1"); none for a value the user does not have.
using ProxySettings = std::array<std::optional<QString>, 3>;

// Reads the user's settings with one listing of the key. Throws ProcessException when the key
// cannot be read: a failure taken for "no value" would later delete the user's value.
QCoro::Task<ProxySettings> readSystemProxy();

// Points the current user's system proxy at the engine's local proxy on 127.0.0.1:port. The user's
// own settings (`before` when given, read here otherwise) are saved first to a snapshot in the data
// folder, which survives a crash; an existing snapshot is kept, as it is older.
// Throws ProcessException when a reg command fails (the snapshot stays), and std::runtime_error
// when the snapshot cannot be written, in which case nothing has been changed. Nothing is written
// either when the current settings cannot be read.
QCoro::Task<void> setSystemProxy(int port, std::optional<ProxySettings> before = std::nullopt);

// Gives back the user's settings when the proxy still points at 127.0.0.1:port; otherwise someone
// else has changed it since, and only the snapshot is dropped. Throws when the registry cannot be
// read, when the snapshot exists but cannot be read, when a restoring command fails, or when the
// snapshot cannot be deleted afterwards; the snapshot then stays for a later attempt.
QCoro::Task<void> clearSystemProxy(int port);

// Where a restore since the last call set aside a snapshot it could not read (the user's earlier
// settings could not be put back; the file is kept for whoever wants to look at it), or none.
std::optional<QString> takeSetAsideProxySettings();
