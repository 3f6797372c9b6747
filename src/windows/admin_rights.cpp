#include "windows/admin_rights.h"

#include "windows/command_runner.h"

#include <QCoreApplication>
#include <QDir>

QCoro::Task<bool> isElevated()
{
    try {
        // `net session` only succeeds for an elevated process; it needs the command shell.
        const CommandResult result = co_await runCommand(
            QStringLiteral("net"), QStringList(QStringLiteral("session")), CommandMode::ThroughShell);
        co_return result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> relaunchAsAdmin()
{
    co_return co_await admin_rights_detail::relaunchAsAdmin(
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
}

namespace admin_rights_detail {

QString relaunchScript(const QString &executable)
{
    // PowerShell also ends a single-quoted text at the typographic quotes; each is doubled like the
    // plain apostrophe, so no folder name can close the text and add commands of its own.
    QString quoted;
    for (const QChar c : executable) {
        if (c == QLatin1Char('\'') || c == QChar(0x2018) || c == QChar(0x2019) || c == QChar(0x201A) ||
            c == QChar(0x201B))
            quoted += c;
        quoted += c;
    }
    return QStringLiteral("try { Start-Process -FilePath '") + quoted +
           QStringLiteral("' -Verb RunAs -ErrorAction Stop; exit 0 } catch { exit 1 }");
}

namespace {

QStringList relaunchArguments(const QString &executable)
{
    return {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), relaunchScript(executable)};
}

} // namespace

QCoro::Task<bool> relaunchAsAdmin(QString executable)
{
    try {
        const CommandResult result =
            co_await runCommand(QStringLiteral("powershell"), relaunchArguments(executable),
                                CommandMode::Direct, kConsentTimeLimit);
        co_return result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
}

} // namespace admin_rights_detail
