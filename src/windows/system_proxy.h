#pragma once

#include "windows/command_runner.h"

#include <QCoro/QCoroTask>

// Points the current user's system proxy at the engine's local proxy on 127.0.0.1:port. The user's
// own settings are saved first to a snapshot in the data folder, which survives a crash.
// Throws ProcessException when a reg command fails (the snapshot stays), and std::runtime_error
// when the snapshot cannot be written, in which case nothing has been changed. Nothing is written
// either when the current settings cannot be read.
QCoro::Task<void> setSystemProxy(int port);

// Gives back the user's settings when the proxy still points at 127.0.0.1:port; otherwise someone
// else has changed it since, and only the snapshot is dropped. Throws when the registry cannot be
// read, when the snapshot exists but cannot be read, when a restoring command fails, or when the
// snapshot cannot be deleted afterwards; the snapshot then stays for a later attempt.
QCoro::Task<void> clearSystemProxy(int port);
