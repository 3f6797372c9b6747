#pragma once

#include "app_state/single_instance.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Ending the program: shut the application state down (disconnect, restore the system proxy),
// hide the tray, end the process. It always ends, within the limit: a shutdown that fails is
// logged, one that hangs is left behind; a proxy it did not restore stays recorded, so the next
// start repairs it.
class QuitPath : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        std::chrono::milliseconds limit{15000};
    };

    struct Steps
    {
        std::function<QCoro::Task<void>()> shutdown;
        std::function<void()> hideTray;
        std::function<void(int)> exit; // ends the process with an exit code
    };

    QuitPath(Steps steps, Timing timing, QObject *parent = nullptr);
    explicit QuitPath(Steps steps, QObject *parent = nullptr)
        : QuitPath(std::move(steps), Timing{}, parent)
    {}

    // Starts the way out; later calls while it runs change nothing.
    void run();
    bool running() const { return m_running; }
    bool finished() const { return m_finished; }

    // Runs the way out and returns only when it has ended (the time limit included), handling
    // events meanwhile. For a caller that cannot return first: when the session ends, Windows ends
    // the process as soon as its end-of-session message is answered.
    void runToEnd();

signals:
    void ended();

private:
    void finish();

    Steps m_steps;
    QTimer m_limit;
    bool m_running = false;
    bool m_finished = false;
};

// A restart as administrator: the new copy waits for this one's way out to end.
static_assert(QuitPath::Timing{}.limit < SingleInstance::kHandOverWait);
