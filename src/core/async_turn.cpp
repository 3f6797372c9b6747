#include "core/async_turn.h"

#include <QTimer>

struct AsyncTurnState
{
    bool busy = false;
    std::vector<std::coroutine_handle<>> waiting;

    void give()
    {
        busy = false;
        for (const std::coroutine_handle<> waiter : std::exchange(waiting, {}))
            QTimer::singleShot(0, [waiter]() { waiter.resume(); });
    }
};

namespace {

// Holds a plain pointer: the awaiting coroutine keeps the state alive. (GCC 12 destroys a
// brace-initialised awaiter temporary of `co_await` twice; with a shared_ptr inside that frees
// the state early.)
struct Free
{
    AsyncTurnState *state;

    bool await_ready() const { return !state->busy; }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiting.push_back(waiter); }
    void await_resume() const {}
};

} // namespace

AsyncTurn::Holder &AsyncTurn::Holder::operator=(Holder &&other) noexcept
{
    if (this != &other) {
        if (m_state)
            m_state->give();
        m_state = std::move(other.m_state);
    }
    return *this;
}

AsyncTurn::Holder::~Holder()
{
    if (m_state)
        m_state->give();
}

AsyncTurn::AsyncTurn()
    : m_state(std::make_shared<AsyncTurnState>())
{}

bool AsyncTurn::busy() const
{
    return m_state->busy;
}

QCoro::Task<void> AsyncTurn::whenFree() const
{
    const std::shared_ptr<AsyncTurnState> state = m_state;
    co_await Free{state.get()};
}

QCoro::Task<AsyncTurn::Holder> AsyncTurn::take() const
{
    const std::shared_ptr<AsyncTurnState> state = m_state;
    // Another waiter may have taken it between the wake-up and this resumption.
    while (state->busy)
        co_await Free{state.get()};
    state->busy = true;
    Holder holder;
    holder.m_state = state;
    co_return holder;
}
