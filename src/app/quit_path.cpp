/*
 * Ends the program once, after an asynchronous shutdown or when its time limit runs out. run()
 * starts both, and whichever comes first does the work in finish(); the other finds it done.
 * runToEnd() adds waiting in a local event loop.
 */
#include "app/quit_path.h"

#include <QEventLoop>
#include <QPointer>

#include <exception>

QuitPath::QuitPath(Steps steps, Timing timing, QObject *parent)
    : QObject(parent)
    , m_steps(std::move(steps))
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(timing.limit);
    connect(&m_limit, &QTimer::timeout, this, [this]() {
        qWarning("quitting: the shutdown did not finish in time; ending anyway");
        finish();
    });
}

void QuitPath::run()
{
    if (m_running)
        return;
    m_running = true;
    m_limit.start();
    // Passed as parameters, not captured: the lambda object dies with this statement, while
    // parameters live on in the coroutine frame.
    [](QPointer<QuitPath> self, std::function<QCoro::Task<void>()> shutdown) -> QCoro::Task<void> {
        try {
            if (shutdown)
                co_await shutdown();
        } catch (const std::exception &e) {
            qWarning("quitting: the shutdown failed: %s", e.what());
        } catch (...) {
            qWarning("quitting: the shutdown failed");
        }
        if (self)
            self->finish();
    }(this, m_steps.shutdown);
}

void QuitPath::runToEnd()
{
    run();
    // A shutdown that never suspends has already emitted ended() by now, and the loop below would
    // wait for it forever.
    if (m_finished)
        return;
    // The exit step may also end this loop (QCoreApplication::exit ends every loop running).
    QEventLoop loop;
    connect(this, &QuitPath::ended, &loop, &QEventLoop::quit);
    loop.exec();
}

void QuitPath::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_limit.stop();
    emit ended();
    if (m_steps.hideTray)
        m_steps.hideTray();
    if (m_steps.exit)
        m_steps.exit(0);
}
