#pragma once

#include "windows/command_output.h"
#include "windows/system_proxy.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The steps behind setSystemProxy/clearSystemProxy, open to the tests.
namespace system_proxy_detail {

// The per-user Internet settings key, written so in every command.
inline constexpr auto kInternetSettingsKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr auto kProxyOverride = "localhost;127.*;10.*;172.16.*;192.168.*;<local>";

// The snapshot's three entries (ProxyServer, ProxyOverride, ProxyEnable), each a text or none.
using Snapshot = ProxySettings;

// The snapshot file's content; none when it is not the object it should be (truncated, foreign
// content, wrong kinds of values).
std::optional<Snapshot> _readSnapshot(const QByteArray &bytes);

// The DWORD of a stored ProxyEnable as `reg query` showed it ("0x1" -> 1); 0 when unreadable.
uint _storedDword(const std::optional<QString> &stored);

// The data of one value in the standard output of `reg query`, written in `codePage`; none when
// its line is missing. Only a value line counts (indented, the name whole, a type after it); the
// name is matched whatever its case, as Windows does.
std::optional<QString> _readRegValue(const QString &name, const QByteArray &standardOutput,
                                     unsigned codePage = command_output::codePage());

// Throws std::runtime_error naming the first of the user's values that did not come through reg's
// output intact (see command_output::survived): written back later, it would replace the user's
// setting with a garbled one.
void _refuseGarbled(const Snapshot &before, unsigned codePage);

// Runs reg; any exit code but 0 throws ProcessException carrying reg's standard-error text.
QCoro::Task<void> _reg(QStringList arguments);

// The data of one value as `reg query` shows it; none when the value (or its line) is missing.
// Reads the whole key's listing, so a missing value costs no second command. Throws
// ProcessException when the key cannot be read at all.
QCoro::Task<std::optional<QString>> _regValue(QString name);

// Records the three values (`before`, or read now) unless a snapshot already exists: the oldest
// one always wins. Refuses (see _refuseGarbled) before writing anything when a value did not come
// through `codePage` intact, so the proxy is then left as it is.
QCoro::Task<void> _saveProxySnapshot(std::optional<Snapshot> before,
                                     unsigned codePage = command_output::codePage());

// Writes the snapshot's values back and deletes it. Without a snapshot the proxy is just switched
// off. With one that is not the expected JSON it is switched off, our own server and exceptions
// list are removed, and the file is kept as `proxy-before.json.unreadable`. A snapshot that exists
// but cannot be read throws and stays, as does one whose values could not all be written back.
QCoro::Task<void> _restoreProxySnapshot();

// `proxy-before.json` in the data folder.
QString _proxySnapshot();

} // namespace system_proxy_detail
