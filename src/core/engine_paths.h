#pragma once

#include <QString>
#include <QStringList>

// Where the engine lives, where it keeps its files and how it is started.
namespace engine_paths {

// The engine's file name next to the client's own executable.
QString engineFileName();

// The engine executable in the folder of the running program.
QString coreExe();

// `TarnVPN` under APPDATA, or under the system temporary folder when APPDATA is unset; there,
// when `TarnVPN` is already something that is not this user's own folder, `TarnVPN-<uid>`.
QString dataDirectory();

// The data folder of this run: looked up at the first call (or set by `useDataDirectory`) and the
// same from then on. Looked up at every use, a name planted in a shared temporary folder between
// two uses, or taken away, would send one file of the run (the proxy snapshot) elsewhere than the
// others and than its restore.
QString runDataDirectory();
// Fixes the run's data folder; an empty one has it looked up again at the next call (tests).
void useDataDirectory(const QString &dir);

// Creates the data directory with its parents, owner-only (an existing one is tightened). A folder
// in a temporary directory that other users share must be the user's own: one that is a link or
// belongs to someone else is refused with std::runtime_error.
void ensureDataDirectory(const QString &dir);

QString configPath(const QString &dataDir);

// `run -c <config.json> -D <dataDir> --disable-color`: the engine colours its log otherwise.
QStringList engineArguments(const QString &dataDir);

} // namespace engine_paths
