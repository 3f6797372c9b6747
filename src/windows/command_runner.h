#pragma once

#include "windows/process_exception.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

// How long any one command may take. A Windows command that hangs (a locked registry, a stuck
// shell) must never hold up a disconnect or quitting.
inline constexpr std::chrono::milliseconds kCommandTimeLimit{10000};

// What a finished command left behind. A command that could not be started, that crashed or that
// was stopped at its time limit has exit code -1 and the reason in standardError.
struct CommandResult
{
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// ThroughShell is `cmd /c` on Windows and `/bin/sh -c` elsewhere. It exists for commands that only
// work from a shell; the command line is built from fixed words only (see runCommand).
enum class CommandMode { Direct, ThroughShell };

// Runs a program to its end and gives its exit code and output. Arguments are passed as separate
// items and never joined into a shell line, except in ThroughShell mode, which accepts only plain
// words (letters, digits and -_./:=\) and throws ProcessException for anything else, so that no text
// from outside can change what the shell does. Standard input is empty, so a command that asks a
// question gets end-of-file instead of waiting for an answer. A command still running at
// `timeLimit` is killed and counts as failed.
QCoro::Task<CommandResult> runCommand(QString program, QStringList arguments,
                                      CommandMode mode = CommandMode::Direct,
                                      std::chrono::milliseconds timeLimit = kCommandTimeLimit);

// Where the Windows command `name` (reg, net, cmd, powershell) is started from. On Windows the
// full path in the system folder (PowerShell in its WindowsPowerShell\v1.0 folder there), so a file
// of that name in the program's folder, the working folder or on PATH is never run; empty when the
// system folder is unknown, which makes the command fail to start. Elsewhere the name itself,
// found through PATH (the stand-ins).
QString systemCommand(const QString &name);

// runCommand for a Windows command named as for systemCommand.
QCoro::Task<CommandResult> runSystemCommand(QString name, QStringList arguments,
                                            std::chrono::milliseconds timeLimit = kCommandTimeLimit);
