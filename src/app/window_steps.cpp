#include "app/window_steps.h"

#include <QCoro/QCoroTimer>

namespace window_steps {

void showAndFocus(QWindow *window)
{
    if (!window)
        return;
    // Only the minimised state is dropped: a window minimised before it went to the tray must not
    // come back minimised, and one that was maximised comes back maximised.
    const Qt::WindowStates states = window->windowStates();
    if (states.testFlag(Qt::WindowMinimized))
        window->setWindowStates(states & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

QCoro::Task<void> showWithRetries(QPointer<QWindow> window, QList<std::chrono::milliseconds> delays,
                                  std::function<bool()> stop)
{
    showAndFocus(window);
    for (const auto delay : delays) {
        co_await QCoro::sleepFor(delay);
        if (!window || (stop && stop()))
            co_return;
        showAndFocus(window);
    }
}

} // namespace window_steps
