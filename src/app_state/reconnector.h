#pragma once

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>

// The waits before each reconnect attempt and how many attempts there are; tests shrink them.
struct ReconnectTiming
{
    // Before attempt 1, 2, …; the last wait repeats for every attempt after.
    QList<std::chrono::milliseconds> waits{std::chrono::seconds(1), std::chrono::seconds(2),
                                           std::chrono::seconds(5), std::chrono::seconds(10),
                                           std::chrono::seconds(30)};
    int maxAttempts = 10;
    // A tunnel that drops again sooner than this after a reconnect goes on counting attempts, so an
    // engine that fails right after every start is given up on as well.
    std::chrono::milliseconds stableAfter{std::chrono::seconds(60)};
};

// Brings a tunnel back after it went down without the user asking: waits, tries, waits longer,
// and gives up after the last attempt. Knows nothing of what an attempt does.
class Reconnector : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        connected, // the tunnel is up again: done
        failed,    // try again after the next wait
        stop,      // trying again cannot help (the account is no longer valid): done
    };
    using Attempt = std::function<QCoro::Task<Outcome>()>;

    Reconnector(Attempt attempt, ReconnectTiming timing, QObject *parent = nullptr);
    ~Reconnector() override;

    // Begins bringing the tunnel back; a call while that is under way changes nothing.
    void start();
    // Something changed that may let the next attempt succeed (the network came back): the wait
    // under way ends now. Nothing happens when no reconnect is under way.
    void hurry();
    // Stops at once: no further attempt starts, and the outcome of one under way is ignored.
    void cancel();

    bool active() const { return m_active; }
    // The attempt under way or waited for (1 for the first); 0 when not active.
    int attempt() const { return m_active ? m_attempt : 0; }
    bool waiting() const { return m_timer.isActive(); }
    const ReconnectTiming &timing() const { return m_timing; }

signals:
    void changed();
    // The last attempt failed; nothing more is tried.
    void gaveUp();

private:
    class Wait;

    QCoro::Task<void> run(quint64 generation);
    std::chrono::milliseconds waitBefore(int attempt) const;
    // Ends the wait under way, from the event loop like a timer would.
    void wake();
    // Ends it now: the run resumes before this returns, and ends when its generation is gone.
    void endWait();

    Attempt m_attempt_fn;
    ReconnectTiming m_timing;
    QTimer m_timer;
    // The run waiting for the next attempt. Kept here rather than in a signal connection so that
    // a Reconnector destroyed mid-wait still resumes it, and its frame ends instead of leaking.
    std::coroutine_handle<> m_waiting;
    quint64 m_waitSerial = 0;
    bool m_active = false;
    int m_attempt = 0;
    quint64 m_generation = 0;
    // Since the last successful attempt; decides whether a new drop counts on from there.
    QElapsedTimer m_upSince;
    int m_attemptsBeforeUp = 0;
};
