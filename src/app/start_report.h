#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class QQuickWindow;

// For the start-up benchmark, which reads it from standard output: one line per moment, each taken
// at the swap of the first frame that shows it, with the process's processor time by then.
//   "first frame"    the window's first frame;
//   "screens shown"  the first frame with the screen fully shown (`shown()` true: no fade under way)
//                    and a focused, enabled text field that takes typing;
//   "typed"          the first frame showing a letter typed into the focused field.
// The program under test and the benchmark's yardsticks report through this same class.
class StartReport : public QObject
{
    Q_OBJECT

public:
    StartReport(QQuickWindow *window, std::function<bool()> shown, QObject *parent = nullptr);

private:
    enum Moment { FirstFrame, ScreensShown, Typed, kMoments };

    void checkState();
    void armReady();
    void reportSwapped();

    QPointer<QQuickWindow> m_window;
    std::function<bool()> m_shown;
    // Set on the window's thread, read on its render thread (Qt Quick's threaded render loop).
    std::atomic<bool> m_due[kMoments] = {true, false, false};
    std::atomic<bool> m_armed[kMoments] = {false, false, false};
    std::atomic<bool> m_done[kMoments] = {false, false, false};
};
