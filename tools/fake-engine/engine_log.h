#pragma once

#include <QString>

// Output lines the way the engine writes them: zone offset, local time, level, text.
namespace engine_log {

void info(const QString &text);
void warn(const QString &text);
void error(const QString &text);
// The engine's fatal form, which carries no timestamp.
void fatal(const QString &text);
// A line exactly as given.
void raw(const QString &text);

} // namespace engine_log
