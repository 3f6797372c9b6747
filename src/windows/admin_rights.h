#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

// How long the user may take to answer the administrator consent prompt. Unlike every other
// command, the relaunch waits for a person, and ten seconds would cut short a user who reads it.
inline constexpr std::chrono::milliseconds kConsentTimeLimit{std::chrono::minutes(2)};

// Whether this process runs with administrator rights; false on any failure, never throws.
QCoro::Task<bool> isElevated();
// Whether isElevated starts a process to find out (not on Windows, which reads the process token).
bool elevationCheckStartsProcess();

// Whether this Windows account can run the program as administrator itself. An administrator's
// rights are split and a consent prompt joins them; a standard user is asked for another account's
// password instead, and the copy that starts then runs as that other account, with its own
// settings, sign-in, data folder and system proxy, none of them this user's. True outside Windows,
// where the relaunch is a stand-in. Never throws.
bool administratorAccount();

// Why the restart as administrator must not go ahead, as an error code ("admin_account_needed"
// for a user who is not an administrator, see administratorAccount; "program_folder_writable" when
// the user can change the program's own folder: the engine and the program would run elevated
// from files anyone logged in can replace); empty when it may. Only Windows refuses: elsewhere the
// relaunch is a stand-in and nothing runs elevated.
QString relaunchRefusal();

// Asks Windows to start an elevated copy of this executable (the user confirms). True when the copy
// was started; false when the user declined or anything else failed. Never throws.
QCoro::Task<bool> relaunchAsAdmin();

namespace admin_rights_detail {

// What the process token says (TOKEN_ELEVATION_TYPE): Split for an administrator running with
// the rights split off, Elevated for one running with them, Plain for a token that was never split
// (a standard user, the built-in Administrator, or User Account Control switched off).
enum class TokenKind { Plain, Split, Elevated };

// administratorAccount for a token: a Plain one counts only when the account is in the
// Administrators group with the group enabled.
bool administratorAccount(TokenKind kind, bool administratorsMember);

// The PowerShell script that starts `executable` elevated, the path as a single-quoted text.
QString relaunchScript(const QString &executable);

// Whether this process can create files in `folder` (tried with a file that is removed at once).
bool folderWritable(const QString &folder);

// relaunchRefusal for a program that lives in `folder`.
QString relaunchRefusal(const QString &folder);

// relaunchAsAdmin for a given executable path.
QCoro::Task<bool> relaunchAsAdmin(QString executable);

} // namespace admin_rights_detail
