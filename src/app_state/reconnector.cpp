/*
 * Runs each reconnect as one coroutine that alternates between a timer wait and an attempt. The
 * wait parks the coroutine's handle in the object, and the timer, hurry(), cancel() or the
 * destructor leads to its resumption. Each start or cancel raises the generation, and a run that
 * finds its own number outdated after a suspension ends without touching anything.
 */
#include "app_state/reconnector.h"

#include <QPointer>

#include <utility>

class Reconnector::Wait
{
public:
    explicit Wait(Reconnector *owner)
        : m_owner(owner)
    {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept
    {
        m_owner->m_waiting = waiting;
        ++m_owner->m_waitSerial;
    }
    void await_resume() const noexcept {}

private:
    Reconnector *m_owner;
};

Reconnector::Reconnector(Attempt attempt, ReconnectTiming timing, QObject *parent)
    : QObject(parent)
    , m_attempt_fn(std::move(attempt))
    , m_timing(std::move(timing))
{
    // waitBefore() needs at least one entry to index.
    if (m_timing.waits.isEmpty())
        m_timing.waits = ReconnectTiming{}.waits;
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Reconnector::wake);
}

Reconnector::~Reconnector()
{
    // Raised before the resume: the QPointer in run() is still set at this point, so the
    // generation is what ends the run.
    ++m_generation;
    endWait();
}

void Reconnector::wake()
{
    if (!m_waiting)
        return;
    // Only the wait this was meant for: a run cancelled meanwhile has ended it already, and a
    // new run's wait is its own.
    QMetaObject::invokeMethod(
        this,
        [this, serial = m_waitSerial]() {
            if (serial == m_waitSerial)
                endWait();
        },
        Qt::QueuedConnection);
}

void Reconnector::endWait()
{
    // Cleared before resuming, because the resumed run may park itself again before resume()
    // returns.
    if (const auto waiting = std::exchange(m_waiting, {}))
        waiting.resume();
}

void Reconnector::start()
{
    if (m_active)
        return;
    m_active = true;
    // With the default timing, a tunnel that came up on attempt 3 and drops after 20 s continues
    // with attempt 4 and its 10 s wait; after 60 s or more it starts at attempt 1.
    const bool dropsSoon = m_upSince.isValid() && m_upSince.elapsed() < m_timing.stableAfter.count();
    m_attempt = dropsSoon ? m_attemptsBeforeUp : 0;
    m_upSince.invalidate();
    run(++m_generation);
}

void Reconnector::hurry()
{
    if (m_timer.isActive()) {
        m_timer.stop();
        wake();
    }
}

void Reconnector::cancel()
{
    if (!m_active)
        return;
    ++m_generation;
    m_active = false;
    m_attempt = 0;
    m_upSince.invalidate();
    // A wait under way ends now and sees it is no longer wanted.
    m_timer.stop();
    endWait();
    emit changed();
}

std::chrono::milliseconds Reconnector::waitBefore(int attempt) const
{
    // Attempts count from 1: with five waits, attempt 7 uses index min(7, 5) - 1 = 4.
    return m_timing.waits.at(qMin(attempt, int(m_timing.waits.size())) - 1);
}

QCoro::Task<void> Reconnector::run(quint64 generation)
{
    QPointer<Reconnector> self(this);
    while (m_attempt < m_timing.maxAttempts) {
        ++m_attempt;
        m_timer.start(waitBefore(m_attempt));
        emit changed();
        co_await Wait(this);
        if (!self || generation != m_generation)
            co_return;

        const Outcome outcome = co_await m_attempt_fn();
        // `self` is tested first, since m_generation is gone once the object is destroyed.
        if (!self || generation != m_generation)
            co_return;
        if (outcome == Outcome::failed)
            continue;
        if (outcome == Outcome::connected) {
            m_upSince.start();
            m_attemptsBeforeUp = m_attempt;
        }
        // Cleared before the signal, so a slot may call start() again.
        m_active = false;
        emit changed();
        co_return;
    }
    m_active = false;
    emit changed();
    emit gaveUp();
}
