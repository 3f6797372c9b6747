#include "windows/command_runner.h"

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// Resumes once the process has ended, or once it has failed to start, which QProcess reports
// without ever sending `finished`.
class ProcessEnd
{
public:
    explicit ProcessEnd(QProcess *process)
        : m_process(process)
        , m_wait(std::make_shared<Wait>())
    {}

    // A start that failed at once has already sent its signal, before anything was connected;
    // suspending then would wait forever.
    bool await_ready() const { return m_process->state() == QProcess::NotRunning; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        QProcess *process = m_process;
        // Weak, so that the connected lambdas don't keep Wait alive after the coroutine frame has
        // dropped it.
        std::weak_ptr<Wait> wait = m_wait;
        // Resume from the event loop, never from inside QProcess's own signal: it still uses itself
        // after emitting, and the coroutine destroys it.
        auto resumeLater = [process, wait, waiting]() {
            if (const auto alive = wait.lock()) {
                // Cutting both connections first keeps a second signal from resuming the same
                // coroutine twice.
                alive->disconnect();
                QTimer::singleShot(0, process, [waiting]() { waiting.resume(); });
            }
        };
        m_wait->finished = QObject::connect(process, &QProcess::finished, process, resumeLater);
        m_wait->failed = QObject::connect(process, &QProcess::errorOccurred, process,
                                          [resumeLater](QProcess::ProcessError error) {
                                              // Other errors, such as a crash, are followed by
                                              // `finished`; resuming here as well would be too
                                              // early.
                                              if (error == QProcess::FailedToStart)
                                                  resumeLater();
                                          });
    }

    void await_resume() const {}

private:
    // Shared by the copies the coroutine machinery makes; a frame torn down while waiting drops it,
    // which cuts the connections so nothing resumes a dead coroutine.
    struct Wait
    {
        QMetaObject::Connection finished;
        QMetaObject::Connection failed;

        void disconnect()
        {
            QObject::disconnect(finished);
            QObject::disconnect(failed);
        }
        ~Wait() { disconnect(); }
    };

    QProcess *m_process;
    std::shared_ptr<Wait> m_wait;
};

#ifdef Q_OS_WIN
QString systemFolder()
{
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    // Zero means failure; a value of MAX_PATH or more is the size needed, with the buffer left
    // unfilled.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return QString::fromWCharArray(buffer, int(length));
}
#endif

bool isPlainWord(const QString &word)
{
    static constexpr QLatin1StringView kPunctuation("_./:=\\-");
    return !word.isEmpty() && std::all_of(word.cbegin(), word.cend(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
               kPunctuation.contains(c);
    });
}

} // namespace

QCoro::Task<CommandResult> runCommand(QString program, QStringList arguments, CommandMode mode,
                                      std::chrono::milliseconds timeLimit)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());

    if (mode == CommandMode::ThroughShell) {
        QStringList words{program};
        words += arguments;
        for (const QString &word : std::as_const(words)) {
            if (!isPlainWord(word))
                throw ProcessException(
                    program, arguments,
                    QStringLiteral("refused to pass \"%1\" through the command shell").arg(word));
        }
        const QString line = words.join(QLatin1Char(' '));
#ifdef Q_OS_WIN
        process.setProgram(systemCommand(QStringLiteral("cmd")));
        // Native arguments reach cmd as written, without QProcess's own quoting: "net" with "use"
        // gives `/c net use`.
        process.setNativeArguments(QStringLiteral("/c ") + line);
#else
        process.setProgram(QStringLiteral("/bin/sh"));
        process.setArguments({QStringLiteral("-c"), line});
#endif
    } else {
        process.setProgram(program);
        process.setArguments(arguments);
    }

#ifdef Q_OS_WIN
    // The client is a window program; its commands must not flash console windows.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *args) { args->flags |= CREATE_NO_WINDOW; });
#endif

    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    // Only kills; the `finished` that follows resumes the coroutine, and the flag tells this end
    // from a crash.
    QObject::connect(&limit, &QTimer::timeout, &process, [&process, &timedOut]() {
        timedOut = true;
        process.kill();
    });

    process.start();
    limit.start(timeLimit);
    co_await ProcessEnd(&process);
    limit.stop();

    CommandResult result;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // Tested first because a killed process also reports CrashExit. Output read so far is kept,
    // but the error text is replaced.
    if (timedOut) {
        result.standardError =
            QStringLiteral("no answer within %1 ms; stopped").arg(timeLimit.count()).toUtf8();
    } else if (process.error() == QProcess::FailedToStart) {
        result.standardError = process.errorString().toLocal8Bit();
    } else if (process.exitStatus() == QProcess::CrashExit) {
        if (result.standardError.isEmpty())
            result.standardError = process.errorString().toLocal8Bit();
    } else {
        // The one branch that sets exitCode; the others leave it at -1.
        result.exitCode = process.exitCode();
    }
    co_return result;
}

QString systemCommand(const QString &name)
{
#ifdef Q_OS_WIN
    const QString folder = systemFolder();
    // Without this the result would be "\reg.exe", a path from the root of the current drive.
    if (folder.isEmpty())
        return {};
    if (name.compare(QLatin1String("powershell"), Qt::CaseInsensitive) == 0)
        return folder + QStringLiteral("\\WindowsPowerShell\\v1.0\\powershell.exe");
    return folder + QLatin1Char('\\') + name + QStringLiteral(".exe");
#else
    return name;
#endif
}

QCoro::Task<CommandResult> runSystemCommand(QString name, QStringList arguments,
                                            std::chrono::milliseconds timeLimit)
{
    co_return co_await runCommand(systemCommand(name), std::move(arguments), CommandMode::Direct, timeLimit);
}
