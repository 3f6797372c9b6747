#pragma once

#include <functional>

class QObject;

// Runs `onSignal` on the event loop when the process is asked to end (SIGTERM, SIGINT, SIGHUP: the
// session ends, the terminal closes, Ctrl+C), so the quit path restores what it must. Does nothing
// where there are no such signals.
void onTerminationSignal(QObject *context, std::function<void()> onSignal);
