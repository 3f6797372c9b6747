#pragma once

#include <QObject>

// FAKE_ENGINE_DROP_FILE: a path the running stand-in watches. When a file appears there it is
// removed and the engine ends with exit code 1, as a real engine does when its tunnel fails under
// it, so tests and the demo can drop a connection that is up. Does nothing when unset.
namespace drop_switch {

void install(QObject *owner);

} // namespace drop_switch
