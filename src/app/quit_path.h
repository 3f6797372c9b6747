#pragma once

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

private:
    void finish();

    Steps m_steps;
    QTimer m_limit;
    bool m_running = false;
    bool m_finished = false;
};
