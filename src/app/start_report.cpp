#include "app/start_report.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <cstdio>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <ctime>
#endif

namespace {

constexpr const char *kLines[] = {"first frame", "screens shown", "typed"};

// Every thread's, ended ones too.
long long processCpuNs()
{
#ifdef Q_OS_WIN
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return -1;
    const auto ticks = [](const FILETIME &t) {
        return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) * 100; // 100-ns units
#else
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
#endif
}

} // namespace

StartReport::StartReport(QQuickWindow *window, std::function<bool()> shown, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_shown(std::move(shown))
{
    // What a frame shows is settled once the animations have stepped; the frame that carries it
    // is the one synchronised next, and it is on screen when that one swaps.
    connect(window, &QQuickWindow::afterAnimating, this, &StartReport::checkState);
    connect(window, &QQuickWindow::afterSynchronizing, this, &StartReport::armReady, Qt::DirectConnection);
    connect(window, &QQuickWindow::frameSwapped, this, &StartReport::reportSwapped, Qt::DirectConnection);
}

void StartReport::checkState()
{
    if (!m_window || (m_done[ScreensShown] && m_done[Typed]))
        return;
    const QQuickItem *focus = m_window->activeFocusItem();
    const bool field = focus && focus->isEnabled() && focus->isVisible() &&
                       focus->flags().testFlag(QQuickItem::ItemAcceptsInputMethod);
    if (field && m_shown())
        m_due[ScreensShown] = true;
    if (field && !focus->property("text").toString().isEmpty())
        m_due[Typed] = true;
}

// Runs with the window's thread waiting, whichever thread renders.
void StartReport::armReady()
{
    for (int moment = 0; moment < kMoments; ++moment) {
        if (m_due[moment] && !m_done[moment])
            m_armed[moment] = true;
    }
}

void StartReport::reportSwapped()
{
    for (int moment = 0; moment < kMoments; ++moment) {
        if (!m_armed[moment] || m_done[moment].exchange(true))
            continue;
        std::printf("%s cpu_ns=%lld\n", kLines[moment], processCpuNs());
        std::fflush(stdout);
    }
}
