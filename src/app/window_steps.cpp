/*
 * Shows and focuses a window, with retries, and postpones work until a window has drawn. The
 * retries are a coroutine on the event loop, while the two postponing functions combine a window
 * signal with timers bound to that window.
 */
#include "app/window_steps.h"

#include <QQuickWindow>
#include <QTimer>

#include <memory>
#include <utility>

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
    // With kRetryDelays the attempts come at about 0, 250, 1250 and 3750 ms.
    showAndFocus(window);
    for (const auto delay : delays) {
        co_await QCoro::sleepFor(delay);
        // Checked after each sleep, since the window can go or the user can close it while the
        // coroutine is suspended.
        if (!window || (stop && stop()))
            co_return;
        showAndFocus(window);
    }
}

void afterFirstFrame(QQuickWindow *window, std::function<void()> then, std::chrono::milliseconds limit)
{
    // Signal and timer each hold a copy of `once`; the shared function lets whichever fires first
    // empty it for both.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    const auto once = [pending]() {
        if (!*pending)
            return;
        // Emptied before the call, so a frame or timeout arriving while it runs finds nothing
        // left.
        const std::function<void()> run = std::exchange(*pending, {});
        run();
    };
    QObject::connect(window, &QQuickWindow::frameSwapped, window, once, Qt::SingleShotConnection);
    // The window is the context of both connections: if it is destroyed first, `then` does not
    // run.
    QTimer::singleShot(limit, window, once);
}

void afterShown(QQuickWindow *window, std::function<void()> then, std::chrono::milliseconds settle)
{
    const QPointer<QQuickWindow> guard(window);
    afterFirstFrame(window, [guard, then = std::move(then), settle]() {
        if (guard)
            QTimer::singleShot(settle, guard, then);
    });
}

} // namespace window_steps
