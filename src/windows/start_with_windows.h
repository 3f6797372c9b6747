#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The program's entry among those Windows starts at log-on: the value `TarnVPN` under the user's
// Run key, read and written with the `reg` command like the system proxy.
namespace start_with_windows {

inline constexpr auto kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr auto kValueName = "TarnVPN";
inline constexpr auto kArgument = "--autostart";

// What Windows is told to run: the program's quoted full path, then --autostart.
QString command(const QString &programPath);

// Whether the entry is there (whatever it runs, so an entry another tool removed reads false);
// none when the key cannot be read.
QCoro::Task<std::optional<bool>> read();

// Writes the entry for `programPath`, or removes it. Throws ProcessException when reg fails
// (removing an entry that is already gone is no failure).
QCoro::Task<void> write(bool on, QString programPath);

} // namespace start_with_windows
