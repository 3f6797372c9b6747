#include "windows/admin_rights.h"

#include "windows/command_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <QCoroThread>
#include <QThread>
#include <memory>
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>
#endif

#ifdef Q_OS_WIN
namespace {

// The process token says it directly; no command (and no shell that looks in the working folder
// first) is involved.
bool tokenElevated()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) != 0;
    CloseHandle(token);
    return read && elevation.TokenIsElevated != 0;
}

admin_rights_detail::TokenKind tokenKind()
{
    using admin_rights_detail::TokenKind;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return TokenKind::Plain;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size) != 0;
    CloseHandle(token);
    if (!read)
        return TokenKind::Plain;
    switch (type) {
    case TokenElevationTypeFull:
        return TokenKind::Elevated;
    case TokenElevationTypeLimited:
        return TokenKind::Split;
    default:
        return TokenKind::Plain;
    }
}

bool administratorsMember()
{
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                  0, 0, 0, 0, &administrators))
        return false;
    BOOL member = FALSE;
    const bool asked = CheckTokenMembership(nullptr, administrators, &member) != 0;
    FreeSid(administrators);
    return asked && member;
}

} // namespace
#endif

QCoro::Task<bool> isElevated()
{
#ifdef Q_OS_WIN
    co_return tokenElevated();
#else
    try {
        // The stand-in answers like Windows' `net session`, which succeeds only for an elevated
        // process and needs the command shell.
        const CommandResult result = co_await runCommand(
            QStringLiteral("net"), QStringList(QStringLiteral("session")), CommandMode::ThroughShell);
        co_return result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
#endif
}

bool elevationCheckStartsProcess()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

bool administratorAccount()
{
#ifdef Q_OS_WIN
    const admin_rights_detail::TokenKind kind = tokenKind();
    return admin_rights_detail::administratorAccount(kind, kind == admin_rights_detail::TokenKind::Plain &&
                                                               administratorsMember());
#else
    return true;
#endif
}

QString relaunchRefusal()
{
#ifdef Q_OS_WIN
    if (!administratorAccount())
        return QStringLiteral("admin_account_needed");
    return admin_rights_detail::relaunchRefusal(QCoreApplication::applicationDirPath());
#else
    return {};
#endif
}

QCoro::Task<bool> relaunchAsAdmin()
{
    co_return co_await admin_rights_detail::relaunchAsAdmin(
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
}

namespace admin_rights_detail {

bool administratorAccount(TokenKind kind, bool administratorsMember)
{
    return kind != TokenKind::Plain || administratorsMember;
}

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

bool folderWritable(const QString &folder)
{
    const QString probe =
        QDir(folder).filePath(QStringLiteral(".tarn-write-check-%1")
                                  .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    file.remove();
    return true;
}

QString relaunchRefusal(const QString &folder)
{
    return folderWritable(folder) ? QStringLiteral("program_folder_writable") : QString();
}

namespace {

[[maybe_unused]] QStringList relaunchArguments(const QString &executable)
{
    return {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), relaunchScript(executable)};
}

} // namespace

#ifdef Q_OS_WIN
// Windows' own elevation request: no PowerShell (whose Start-Process reads -FilePath as a wildcard
// pattern and fails in a folder named with `[`), no quoting, and "declined" told apart from the rest.
QCoro::Task<bool> relaunchAsAdmin(QString executable)
{
    // ShellExecuteExW returns only once the user has answered the consent prompt, so it runs off
    // the event loop and the window keeps drawing meanwhile.
    auto started = std::make_shared<bool>(false);
    std::unique_ptr<QThread> thread(QThread::create([started, executable]() {
        const bool com =
            SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"runas";
        info.lpFile = reinterpret_cast<LPCWSTR>(executable.utf16());
        info.nShow = SW_SHOWNORMAL;
        *started = ShellExecuteExW(&info) != FALSE;
        if (!*started) {
            const DWORD error = GetLastError();
            if (error == ERROR_CANCELLED)
                qInfo("restart as administrator: declined at the consent prompt");
            else
                qWarning("restart as administrator: ShellExecuteExW failed (error %lu)", error);
        }
        if (com)
            CoUninitialize();
    }));
    thread->start();
    co_await qCoro(thread.get())
        .waitForFinished(std::chrono::duration_cast<std::chrono::milliseconds>(kConsentTimeLimit +
                                                                               std::chrono::seconds(30)));
    if (thread->isRunning()) {
        // A prompt nobody answers: the thread is left to end on its own with the process.
        thread.release()->setParent(nullptr);
        co_return false;
    }
    co_return *started;
}
#else
// The stand-in: `powershell` records its arguments and accepts or declines.
QCoro::Task<bool> relaunchAsAdmin(QString executable)
{
    try {
        const CommandResult result = co_await runSystemCommand(
            QStringLiteral("powershell"), relaunchArguments(executable), kConsentTimeLimit);
        co_return result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
}

#endif

} // namespace admin_rights_detail
