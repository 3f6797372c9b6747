#pragma once

#include <QString>

// Output lines the way sing-box writes them, on standard error: the level word in colour unless
// the engine runs with --disable-color; before the configuration is read and for fatal errors
// "LEVEL[seconds since start] text"; afterwards, with the configuration's timestamp on,
// "-0700 2006-01-02 15:04:05 LEVEL text". Lines below the configured level are not written.
namespace engine_log {

// Before anything is written: colour or not, and the moment the seconds count from.
void start(bool colour);
// What the configuration asks for: 0 trace … 6 panic, timestamps, or no log at all.
void configure(int level, bool timestamp, bool disabled);

void info(const QString &text);
void warn(const QString &text);
void error(const QString &text);
// The engine's fatal form, "FATAL[0000] text", whatever the configured level.
void fatal(const QString &text);
// A line exactly as given.
void raw(const QString &text);

// What the engine puts before a line logged for one connection (log/format.go): its random
// number and how long it has been open, "[3218542914 12ms] ", "[… 1.05s] " or "[… 2m5s] ".
QString connectionPrefix(quint32 id, qint64 openMs);

} // namespace engine_log
