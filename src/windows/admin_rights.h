#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

// How long the user may take to answer the administrator consent prompt. Unlike every other
// command, the relaunch waits for a person, and ten seconds would cut short a user who reads it.
inline constexpr std::chrono::milliseconds kConsentTimeLimit{std::chrono::minutes(2)};

// Whether this process runs with administrator rights; false on any failure, never throws.
QCoro::Task<bool> isElevated();

// Why the restart as administrator must not go ahead, as an error code ("program_folder_writable"
// when the user can change the program's own folder: the engine and the program would run elevated
// from files anyone logged in can replace); empty when it may. Only Windows refuses: elsewhere the
// relaunch is a stand-in and nothing runs elevated.
QString relaunchRefusal();

// Asks Windows to start an elevated copy of this executable (the user confirms). True when the copy
// was started; false when the user declined or anything else failed. Never throws.
QCoro::Task<bool> relaunchAsAdmin();

namespace admin_rights_detail {

// The PowerShell script that starts `executable` elevated, the path as a single-quoted text.
QString relaunchScript(const QString &executable);

// Whether this process can create files in `folder` (tried with a file that is removed at once).
bool folderWritable(const QString &folder);

// relaunchRefusal for a program that lives in `folder`.
QString relaunchRefusal(const QString &folder);

// relaunchAsAdmin for a given executable path.
QCoro::Task<bool> relaunchAsAdmin(QString executable);

} // namespace admin_rights_detail
