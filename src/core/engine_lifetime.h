#pragma once

class QProcess;

// Ties the engine to the life of the client. An engine left running by a client that crashed
// would go on holding the TUN interface and the local ports, and the next connect could not
// start its own.
namespace engine_lifetime {

// Before the start. Linux: the engine gets SIGKILL when the client's thread that started it
// ends, which is the main thread, so in effect when the client ends, however it ends. Windows:
// the engine is created inside a job object that kills it when the client's last handle to the
// job closes, which the system does when the client ends; it is in the job before it runs, so no
// crash of the client can leave it behind.
void prepare(QProcess &process);

// Once started: whether the engine is tied to the client. False when it could not be (it then
// only ends with a disconnect).
bool adopt(QProcess &process);

} // namespace engine_lifetime
