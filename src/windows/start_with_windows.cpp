#include "windows/start_with_windows.h"

#include "windows/command_runner.h"
#include "windows/system_proxy_detail.h"

#include <QDir>

namespace start_with_windows {

namespace {

QString key()
{
    return QString::fromLatin1(kRunKey);
}

QString name()
{
    return QString::fromLatin1(kValueName);
}

} // namespace

QString command(const QString &programPath)
{
    return QStringLiteral("\"") + QDir::toNativeSeparators(programPath) + QStringLiteral("\" ") +
           QLatin1String(kArgument);
}

QCoro::Task<std::optional<bool>> read()
{
    // The key's listing: a missing value is simply not listed, where a query of that one value
    // fails exactly as an unreadable key does.
    // Named first: GCC 12 mishandles a braced list inside an awaited call.
    const QStringList query{QStringLiteral("query"), key()};
    const CommandResult result = co_await runSystemCommand(QStringLiteral("reg"), query);
    if (result.exitCode != 0)
        co_return std::nullopt;
    co_return system_proxy_detail::_readRegValue(name(), result.standardOutput).has_value();
}

QCoro::Task<void> write(bool on, QString programPath)
{
    if (on) {
        const QStringList add{QStringLiteral("add"), key(),
                              QStringLiteral("/v"),  name(),
                              QStringLiteral("/t"),  QStringLiteral("REG_SZ"),
                              QStringLiteral("/d"),  command(programPath),
                              QStringLiteral("/f")};
        co_await system_proxy_detail::_reg(add);
        co_return;
    }
    const QStringList remove{QStringLiteral("delete"), key(), QStringLiteral("/v"), name(),
                             QStringLiteral("/f")};
    const CommandResult result = co_await runSystemCommand(QStringLiteral("reg"), remove);
    if (result.exitCode == 0)
        co_return;
    const std::optional<bool> present = co_await read();
    if (present == false)
        co_return;
    throw ProcessException(QStringLiteral("reg"), remove, QString::fromLocal8Bit(result.standardError));
}

} // namespace start_with_windows
