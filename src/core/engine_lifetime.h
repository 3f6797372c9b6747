#pragma once

#include <QString>

#include <optional>

class QProcess;

// Ties the engine to the life of the client. An engine left running by a client that crashed
// would go on holding the TUN interface and the local ports, and the next connect could not
// start its own.
namespace engine_lifetime {

// How the engine came to be tied to the client.
enum class Tie {
    AtCreation, // before its first instruction: no crash of the client can leave it behind
    AfterStart, // added once running: a client that dies in that moment leaves it behind
    None,       // not tied: it ends only with a disconnect
};

// Before the start. Linux: the engine gets SIGKILL when the client's thread that started it
// ends, which is the main thread, so in effect when the client ends, however it ends. Windows:
// the engine is created inside a job object that kills it when the client's last handle to the
// job closes, which the system does when the client ends; where the system cannot create a
// process inside a job, it is added to the job once it runs (see adopt).
void prepare(QProcess &process);

// Once started: checks that the engine is in the job (or adds it there) and says how it is tied.
Tie adopt(QProcess &process);

// The line the engine log gets for a tie that is not the normal one; none for AtCreation.
std::optional<QString> describe(Tie tie);

namespace detail {

// What was found on the way, and the tie it amounts to. A start that asked for creation inside
// the job and succeeded is AtCreation (the system fails the creation rather than leave the process
// outside), unless the system then says plainly that it is not in the job; a check it will not
// answer (Wine refuses it on the handle Windows accepts) does not undo that. Otherwise an engine
// the system added once running is AfterStart, and anything else None.
struct Facts
{
    bool job = false;                    // the client's job exists
    bool createdInside = false;          // the start asked for creation inside the job
    std::optional<bool> confirmedInside; // the system's answer; none when it gave none
    bool addedAfterStart = false;
};
Tie decide(const Facts &facts);

} // namespace detail

} // namespace engine_lifetime
