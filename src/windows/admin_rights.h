#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

// How long the user may take to answer the administrator consent prompt. Unlike every other
// command, the relaunch waits for a person, and ten seconds would cut short a user who reads it.
inline constexpr std::chrono::milliseconds kConsentTimeLimit{std::chrono::minutes(2)};

// Whether this process runs with administrator rights; false on any failure, never throws.
QCoro::Task<bool> isElevated();

// Asks Windows to start an elevated copy of this executable (the user confirms). True when the copy
// was started; false when the user declined or anything else failed. Never throws.
QCoro::Task<bool> relaunchAsAdmin();

namespace admin_rights_detail {

// The PowerShell script that starts `executable` elevated, the path as a single-quoted text.
QString relaunchScript(const QString &executable);

// relaunchAsAdmin for a given executable path.
QCoro::Task<bool> relaunchAsAdmin(QString executable);

} // namespace admin_rights_detail
