#include "windows/system_proxy.h"

#include "core/engine_paths.h"
#include "windows/internet_settings.h"
#include "windows/system_proxy_detail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringTokenizer>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <utility>

namespace system_proxy_detail {

namespace {

using nlohmann::ordered_json;

const QString kReg = QStringLiteral("reg");
constexpr const char *kSnapshotValues[] = {"ProxyServer", "ProxyOverride", "ProxyEnable"};

QString fromOutput(const QByteArray &bytes)
{
    return command_output::decode(bytes, command_output::codePage()).text;
}

QString key()
{
    return QString::fromLatin1(kInternetSettingsKey);
}

QStringList addArguments(const QString &name, const QString &type, const QString &data)
{
    return {QStringLiteral("add"), key(), QStringLiteral("/v"), name, QStringLiteral("/t"), type,
            QStringLiteral("/d"),  data,  QStringLiteral("/f")};
}

QStringList keyQueryArguments()
{
    return {QStringLiteral("query"), key()};
}

// The whole key at once: a missing value is simply not listed, where a query of that one value
// would fail exactly as an unreadable key does. Taking a failure for "absent" would later delete
// the user's value, so a listing that fails throws.
QCoro::Task<QByteArray> keyListing()
{
    const CommandResult result = co_await runSystemCommand(kReg, keyQueryArguments());
    if (result.exitCode != 0)
        throw ProcessException(kReg, keyQueryArguments(), fromOutput(result.standardError));
    co_return result.standardOutput;
}

QStringList deleteArguments(const QString &name)
{
    return {QStringLiteral("delete"), key(), QStringLiteral("/v"), name, QStringLiteral("/f")};
}

QStringList switchOffArguments()
{
    return addArguments(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("0"));
}

QString fromJsonText(const ordered_json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

std::optional<Snapshot> readSnapshot(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the proxy snapshot " +
                                 QDir::toNativeSeparators(path).toStdString() + ": " +
                                 file.errorString().toStdString());
    return _readSnapshot(file.readAll());
}

// Written whole or not at all: a half-written snapshot would lose the user's settings.
void writeSnapshot(const QString &path, const ordered_json &snapshot)
{
    engine_paths::ensureDataDirectory(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const std::string text = snapshot.dump();
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        throw std::runtime_error("cannot write the proxy snapshot " +
                                 QDir::toNativeSeparators(path).toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

// A snapshot left behind would win over the user's later settings at the next connect, so a
// delete that failed (the file held open by a scanner, made read-only) fails the restore: the
// record stays, and the next disconnect, connect or start tries again.
void removeSnapshot()
{
    QFile file(_proxySnapshot());
    if (!file.remove() && file.exists())
        throw std::runtime_error("cannot delete the proxy snapshot " +
                                 QDir::toNativeSeparators(file.fileName()).toStdString() + ": " +
                                 file.errorString().toStdString());
}

std::optional<QString> &setAside()
{
    static std::optional<QString> path;
    return path;
}

void keepSnapshotAside()
{
    const QString aside = _proxySnapshot() + QStringLiteral(".unreadable");
    QFile::remove(aside);
    if (QFile::rename(_proxySnapshot(), aside))
        setAside() = aside;
    else
        removeSnapshot();
}

} // namespace

std::optional<Snapshot> _readSnapshot(const QByteArray &bytes)
{
    const ordered_json document = ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!document.is_object())
        return std::nullopt;

    Snapshot snapshot;
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        const auto entry = document.find(kSnapshotValues[i]);
        if (entry == document.end() || entry->is_null())
            continue;
        if (!entry->is_string())
            return std::nullopt;
        snapshot[i] = fromJsonText(*entry);
    }
    return snapshot;
}

uint _storedDword(const std::optional<QString> &stored)
{
    QString text = stored.value_or(QStringLiteral("0"));
    const qsizetype prefix = text.indexOf(QLatin1String("0x"));
    if (prefix >= 0)
        text.remove(prefix, 2);
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok ? value : 0;
}

std::optional<QString> _readRegValue(const QString &name, const QByteArray &standardOutput, unsigned codePage)
{
    // A value line is "    Name    REG_TYPE    data"; the key's own path and its subkeys' paths
    // start at the margin, and a longer name (AutoConfigProxyServer) does not start with ours.
    // Read by hand: a regular expression would page in the expression library (and its compiler)
    // for the one listing read after the first screen.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // A letter whatever its case, folded as the expression folded it: the long s and the Kelvin
    // sign count as s and k.
    const auto typeLetter = [](QChar c) {
        const QChar folded = c.toCaseFolded();
        return (folded >= u'a' && folded <= u'z') || c == u'_';
    };
    const auto skipBlanks = [&blank](QStringView line, qsizetype at) {
        while (at < line.size() && blank(line[at]))
            ++at;
        return at;
    };
    const QString text = command_output::decode(standardOutput, codePage).text;
    for (QStringView line : QStringTokenizer(text, u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.contains(u'\r'))
            continue;
        qsizetype at = skipBlanks(line, 0);
        if (at == 0 || !line.sliced(at).startsWith(name, Qt::CaseInsensitive))
            continue;
        at += name.size();
        const qsizetype afterName = at;
        at = skipBlanks(line, at);
        if (at == afterName || !line.sliced(at).startsWith(u"REG_", Qt::CaseInsensitive))
            continue;
        at += 4;
        const qsizetype type = at;
        while (at < line.size() && (typeLetter(line[at])))
            ++at;
        if (at == type)
            continue;
        if (at == line.size())
            return QString();
        if (blank(line[at]))
            return line.sliced(at + 1).trimmed().toString();
    }
    return std::nullopt;
}

void _refuseGarbled(const Snapshot &before, unsigned codePage)
{
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] && !command_output::survived(*before[i], codePage))
            throw std::runtime_error(std::string(kSnapshotValues[i]) +
                                     " could not be read intact from reg's output (code page " +
                                     std::to_string(codePage) + "); the system proxy was left unchanged");
    }
}

QString _proxySnapshot()
{
    return QDir(engine_paths::runDataDirectory()).filePath(QStringLiteral("proxy-before.json"));
}

QCoro::Task<void> _reg(QStringList arguments)
{
    const CommandResult result = co_await runSystemCommand(kReg, arguments);
    if (result.exitCode != 0)
        throw ProcessException(kReg, arguments, fromOutput(result.standardError));
}

QCoro::Task<std::optional<QString>> _regValue(QString name)
{
    const QByteArray listing = co_await keyListing();
    co_return _readRegValue(name, listing);
}

QCoro::Task<void> _saveProxySnapshot(std::optional<Snapshot> before, unsigned codePage)
{
    const QString path = _proxySnapshot();
    if (QFileInfo::exists(path))
        co_return;
    if (!before)
        before = co_await readSystemProxy();
    _refuseGarbled(*before, codePage);

    ordered_json snapshot = ordered_json::object();
    for (std::size_t i = 0; i < std::size(kSnapshotValues); ++i) {
        const std::optional<QString> &value = (*before)[i];
        snapshot[kSnapshotValues[i]] = value ? ordered_json(value->toStdString()) : ordered_json(nullptr);
    }

    writeSnapshot(path, snapshot);
}

// Writes a text value back, or removes it when the user did not have it.
QCoro::Task<void> _restoreText(QString name, std::optional<QString> stored)
{
    if (stored) {
        co_await _reg(addArguments(name, QStringLiteral("REG_SZ"), *stored));
        co_return;
    }
    // The value may not exist at all, which is fine; a value that is still there is not.
    const CommandResult removed = co_await runSystemCommand(kReg, deleteArguments(name));
    if (removed.exitCode == 0)
        co_return;
    // Awaited on its own: g++ 12 leaks a task awaited inside a condition.
    const std::optional<QString> left = co_await _regValue(name);
    if (left)
        throw ProcessException(kReg, deleteArguments(name), fromOutput(removed.standardError));
}

QCoro::Task<void> _restoreProxySnapshot()
{
    const InternetSettingsChange announce;
    const QString path = _proxySnapshot();
    if (!QFileInfo::exists(path)) {
        co_await _reg(switchOffArguments());
        co_return;
    }

    const std::optional<Snapshot> snapshot = readSnapshot(path);
    if (!snapshot) {
        // The user's own values cannot be known; ours at least go (a proxy left on would point at a
        // dead port), and the unreadable file is kept aside for whoever wants to look at it.
        co_await _reg(switchOffArguments());
        const std::optional<QString> override = co_await _regValue(QStringLiteral("ProxyOverride"));
        if (override == QString::fromLatin1(kProxyOverride))
            co_await _restoreText(QStringLiteral("ProxyOverride"), std::nullopt);
        co_await _restoreText(QStringLiteral("ProxyServer"), std::nullopt);
        keepSnapshotAside();
        co_return;
    }

    // ProxyServer goes back last: while it still names our port, a restore that was cut short is
    // recognised as ours and tried again in full.
    co_await _restoreText(QStringLiteral("ProxyOverride"), (*snapshot)[1]);
    co_await _reg(addArguments(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"),
                               QString::number(_storedDword((*snapshot)[2]))));
    co_await _restoreText(QStringLiteral("ProxyServer"), (*snapshot)[0]);
    removeSnapshot();
}

} // namespace system_proxy_detail

using namespace system_proxy_detail;

QCoro::Task<ProxySettings> readSystemProxy()
{
    const QByteArray listing = co_await keyListing();
    ProxySettings settings;
    for (std::size_t i = 0; i < settings.size(); ++i)
        settings[i] = _readRegValue(QString::fromLatin1(kSnapshotValues[i]), listing);
    co_return settings;
}

// Written one after another (the registry is not ours to write in parallel), ProxyServer first:
// once it names our port, whatever a crash leaves half-way is recognised as ours and repaired.
QCoro::Task<void> setSystemProxy(int port, std::optional<ProxySettings> before)
{
    const InternetSettingsChange announce;
    co_await _saveProxySnapshot(std::move(before));
    co_await _reg(addArguments(QStringLiteral("ProxyServer"), QStringLiteral("REG_SZ"),
                               QStringLiteral("127.0.0.1:%1").arg(port)));
    co_await _reg(addArguments(QStringLiteral("ProxyOverride"), QStringLiteral("REG_SZ"),
                               QString::fromLatin1(kProxyOverride)));
    co_await _reg(
        addArguments(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("1")));
}

std::optional<QString> takeSetAsideProxySettings()
{
    return std::exchange(setAside(), std::nullopt);
}

QCoro::Task<void> clearSystemProxy(int port)
{
    // Throws when the registry cannot be read: only a proxy known to be someone else's, or gone,
    // lets the snapshot go.
    const std::optional<QString> current = co_await _regValue(QStringLiteral("ProxyServer"));
    if (current && current->contains(QStringLiteral("127.0.0.1:%1").arg(port))) {
        co_await _restoreProxySnapshot();
        co_return;
    }
    // Someone else owns the proxy now, or it is gone: their settings stay as they are.
    if (QFileInfo::exists(_proxySnapshot()))
        removeSnapshot();
}
