#include "app/window_steps.h"

#include <QCoro/QCoroTimer>

namespace window_steps {

void showAndFocus(QWindow *window)
{
    if (!window)
        return;
    if (window->visibility() == QWindow::Minimized)
        window->showNormal();
    else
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
