#include "core/engine_lifetime.h"

#include <QProcess>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace engine_lifetime {

#if defined(Q_OS_LINUX)

void prepare(QProcess &process)
{
    const pid_t client = getpid();
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([client]() {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The client may have died before the signal was asked for.
        if (getppid() != client)
            _exit(1);
    });
}

bool adopt(QProcess &)
{
    return true;
}

#elif defined(Q_OS_WIN)

void prepare(QProcess &) {}

namespace {

// One job for the client's whole life; its handle is closed only by the system when the client
// ends, which kills every engine in it.
HANDLE clientJob()
{
    static const HANDLE job = []() -> HANDLE {
        HANDLE handle = CreateJobObjectW(nullptr, nullptr);
        if (!handle)
            return nullptr;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
            CloseHandle(handle);
            return nullptr;
        }
        return handle;
    }();
    return job;
}

} // namespace

bool adopt(QProcess &process)
{
    const HANDLE job = clientJob();
    if (!job || process.processId() == 0)
        return false;
    const HANDLE engine =
        OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.processId()));
    if (!engine)
        return false;
    const bool joined = AssignProcessToJobObject(job, engine) != 0;
    CloseHandle(engine);
    return joined;
}

#else

void prepare(QProcess &) {}

bool adopt(QProcess &)
{
    return true;
}

#endif

} // namespace engine_lifetime
