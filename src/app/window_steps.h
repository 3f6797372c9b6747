#pragma once

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <functional>

class QQuickWindow;

// Bringing the one window to the front, and doing it again a few times after start-up, since a
// window manager may ignore the first request while the session is still coming up.
namespace window_steps {

// The retry delays, each counted from the end of the attempt before.
inline const QList<std::chrono::milliseconds> kRetryDelays = {
    std::chrono::milliseconds(250), std::chrono::milliseconds(1000), std::chrono::milliseconds(2500)};

// Shows the window (restoring it when minimised), raises it and asks for the keyboard focus.
void showAndFocus(QWindow *window);

// Shows and focuses at once, then after each delay in turn. The retries stop when the window is
// gone or `stop` turns true (the user has closed the window in the meantime).
QCoro::Task<void> showWithRetries(QPointer<QWindow> window, QList<std::chrono::milliseconds> delays,
                                  std::function<bool()> stop);

// Runs `then` once, when the window has put its first frame on screen, or after `limit` when it
// has shown none by then (a display that never draws it must not stop the start).
void afterFirstFrame(QQuickWindow *window, std::function<void()> then,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(1500));

// Runs `then` once, `settle` after the window's next frame: for work the screen just made does not
// need, kept off the frames and the first keys that make it usable.
void afterShown(QQuickWindow *window, std::function<void()> then, std::chrono::milliseconds settle);

} // namespace window_steps
