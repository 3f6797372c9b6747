#include "core/engine_lifetime.h"

#include <QProcess>
#include <QVariant>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <vector>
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

Tie adopt(QProcess &)
{
    return Tie::AtCreation;
}

#elif defined(Q_OS_WIN)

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

// The extended start-up information that makes CreateProcess put the new process into the job
// before its first instruction. Lives as long as the process's modifier: CreateProcess reads it
// during start().
class JobStartup
{
public:
    explicit JobStartup(HANDLE job)
        : m_job(job)
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_attributes.resize(size);
        auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes.data());
        if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        m_initialised = true;
        m_ready = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &m_job, sizeof(m_job),
                                            nullptr, nullptr) != 0;
    }
    ~JobStartup()
    {
        if (m_initialised)
            DeleteProcThreadAttributeList(
                reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes.data()));
    }
    JobStartup(const JobStartup &) = delete;
    JobStartup &operator=(const JobStartup &) = delete;

    bool ready() const { return m_ready; }

    // Qt's own STARTUPINFOW (the pipes) carried over into the extended form.
    void apply(QProcess::CreateProcessArguments *args)
    {
        m_info = STARTUPINFOEXW{};
        m_info.StartupInfo = *args->startupInfo;
        m_info.StartupInfo.cb = sizeof(m_info);
        m_info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes.data());
        args->startupInfo = &m_info.StartupInfo;
        args->flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

private:
    HANDLE m_job;
    std::vector<char> m_attributes;
    STARTUPINFOEXW m_info{};
    bool m_initialised = false;
    bool m_ready = false;
};

constexpr const char *kCreatedInside = "tarnCreatedInJob";

// The system's answer to "is it in our job"; none when it will not answer. Windows accepts the
// limited right; Wine wants the full one.
std::optional<bool> inJob(DWORD pid, HANDLE job)
{
    for (const DWORD access : {DWORD(PROCESS_QUERY_LIMITED_INFORMATION), DWORD(PROCESS_QUERY_INFORMATION)}) {
        const HANDLE engine = OpenProcess(access, FALSE, pid);
        if (!engine)
            continue;
        BOOL inside = FALSE;
        const bool asked = IsProcessInJob(engine, job, &inside) != 0;
        CloseHandle(engine);
        if (asked)
            return inside != FALSE;
    }
    return std::nullopt;
}

bool addToJob(DWORD pid, HANDLE job)
{
    const HANDLE engine = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, pid);
    if (!engine)
        return false;
    const bool added = AssignProcessToJobObject(job, engine) != 0;
    CloseHandle(engine);
    return added;
}

} // namespace

void prepare(QProcess &process)
{
    process.setProperty(kCreatedInside, false);
    const HANDLE job = clientJob();
    if (!job)
        return;
    auto startup = std::make_shared<JobStartup>(job);
    // Without the attribute (a system that lacks it) the engine is added once it runs.
    if (!startup->ready())
        return;
    process.setProperty(kCreatedInside, true);
    process.setCreateProcessArgumentsModifier(
        [startup](QProcess::CreateProcessArguments *args) { startup->apply(args); });
}

Tie adopt(QProcess &process)
{
    detail::Facts facts;
    const HANDLE job = clientJob();
    facts.job = job != nullptr;
    facts.createdInside = process.property(kCreatedInside).toBool();
    const auto pid = static_cast<DWORD>(process.processId());
    if (facts.job && pid != 0) {
        facts.confirmedInside = inJob(pid, job);
        if (detail::decide(facts) != Tie::AtCreation)
            facts.addedAfterStart = addToJob(pid, job);
    }
    return detail::decide(facts);
}

#else

void prepare(QProcess &) {}

Tie adopt(QProcess &)
{
    return Tie::None;
}

#endif

std::optional<QString> describe(Tie tie)
{
    switch (tie) {
    case Tie::AtCreation:
        return std::nullopt;
    case Tie::AfterStart:
        return QStringLiteral("the engine was tied to this program only once it ran (Windows could not "
                              "create it inside the program's job)");
    case Tie::None:
        break;
    }
    return QStringLiteral("the engine could not be tied to this program; it ends only with a disconnect");
}

namespace detail {

Tie decide(const Facts &facts)
{
    if (!facts.job)
        return Tie::None;
    if (facts.createdInside && facts.confirmedInside != false)
        return Tie::AtCreation;
    return facts.addedAfterStart ? Tie::AfterStart : Tie::None;
}

} // namespace detail

} // namespace engine_lifetime
