#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <vector>

struct AsyncTurnState;

// Lets coroutines on the one event loop take turns at something: one holds the turn, the others
// wait until it is given back. Waiters resume from the event loop, never from inside the code
// that gives the turn back. Copies share one turn, so a coroutine that keeps a copy may outlive
// the object it came from.
class AsyncTurn
{
public:
    // Gives the turn back when it goes.
    class Holder
    {
    public:
        Holder() = default;
        Holder(Holder &&other) noexcept = default;
        Holder &operator=(Holder &&other) noexcept;
        Holder(const Holder &) = delete;
        Holder &operator=(const Holder &) = delete;
        ~Holder();

    private:
        friend class AsyncTurn;
        std::shared_ptr<AsyncTurnState> m_state;
    };

    AsyncTurn();

    bool busy() const;

    // Resumes once nobody holds the turn; at once when nobody does. Does not take it.
    QCoro::Task<void> whenFree() const;

    // Waits for the turn and holds it until the holder goes.
    QCoro::Task<Holder> take() const;

private:
    std::shared_ptr<AsyncTurnState> m_state;
};
