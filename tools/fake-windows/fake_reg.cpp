// Stands in for the Windows `reg` command on two per-user keys: Internet Settings and the Run key
// (programs started at log-on).
//
// Values live in JSON files (absent file = no values): Internet Settings in the one named by
// TARN_FAKE_REGISTRY,
//   {"ProxyServer": {"type": "REG_SZ", "data": "127.0.0.1:1080"}, "ProxyEnable": {"type": "REG_DWORD",
//   "data": 1}}
// the Run key in the one named by TARN_FAKE_REGISTRY_RUN, by default TARN_FAKE_REGISTRY's name with
// "-run" before ".json" (registry.json -> registry-run.json).
// Supported: query <key> [/v NAME]; add <key> /v NAME [/t TYPE] [/d DATA] /f; delete <key> /v NAME /f.
// The output, error texts and exit codes are those of the real command: a listing of a key shows
// its path, one indented line per value, and then the subkeys a fresh Windows has there as full
// paths (Internet Settings has eleven, Run none). `add` and `delete` insist on /f: the real command would
// otherwise stop and ask, which a caller must never let happen; `query /f` is a search there, which this
// stand-in does not offer.
//
// Switches for tests:
//   TARN_FAKE_REG_LOG          a file that gets one JSON array of arguments per call
//   TARN_FAKE_REG_DELAY_MS     every call waits this long before it does anything
//   TARN_FAKE_REG_DENY_QUERY, TARN_FAKE_REG_DENY_ADD, TARN_FAKE_REG_DENY_DELETE
//                              NAME[,NAME] or *: that verb fails as access denied for those values
//                              (* also for a query of the whole key)
//   TARN_FAKE_REG_DENY         the older name of TARN_FAKE_REG_DENY_ADD
//   TARN_FAKE_REG_REFUSALS     a file that gets one line VERB:NAME (NAME * for the whole key) per
//                              call that was denied, so a test can tell its fault struck
//   TARN_FAKE_REG_HOLD_AT      VERB:NAME, and TARN_FAKE_REG_HOLD_FILE a path: a matching call
//                              creates that file and waits until it is removed, so a test can
//                              act while the caller is at exactly that call

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QThread>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

namespace {

using nlohmann::ordered_json;

// The keys this stand-in holds, with the subkeys a fresh Windows has under each.
struct Key
{
    const char *path; // below HKCU
    QList<const char *> subkeys;
    bool internetSettings;
};

const Key kInternetSettings{"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                            {"5.0", "Cache", "Connections", "Http Filters", "Lockdown_Zones", "P3P",
                             "Passport", "TemplatePolicies", "Wpad", "ZoneMap", "Zones"},
                            true};
const Key kRun{"Software\\Microsoft\\Windows\\CurrentVersion\\Run", {}, false};
const QByteArray kNotFound = "ERROR: The system was unable to find the specified registry key or value.";

void out(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

int fail(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fwrite("\r\n", 1, 2, stderr);
    return 1;
}

int syntaxError(const QString &operation)
{
    return fail("ERROR: Invalid syntax.\r\nType \"REG " + operation.toUpper().toUtf8() + " /?\" for usage.");
}

const Key *findKey(const QString &name)
{
    for (const Key *key : {&kInternetSettings, &kRun}) {
        for (const QString &root : {QStringLiteral("HKCU\\"), QStringLiteral("HKEY_CURRENT_USER\\")}) {
            if (name.compare(root + QLatin1String(key->path), Qt::CaseInsensitive) == 0)
                return key;
        }
    }
    return nullptr;
}

QByteArray fullName(const Key &key)
{
    return QByteArray("HKEY_CURRENT_USER\\") + key.path;
}

QString registryFile(const Key &key)
{
    const QString main = qEnvironmentVariable("TARN_FAKE_REGISTRY");
    if (key.internetSettings || main.isEmpty())
        return main;
    const QString own = qEnvironmentVariable("TARN_FAKE_REGISTRY_RUN");
    if (!own.isEmpty())
        return own;
    const QString stem = main.endsWith(QLatin1String(".json")) ? main.chopped(5) : main;
    return stem + QStringLiteral("-run.json");
}

void logCall(const QStringList &arguments)
{
    const QString path = qEnvironmentVariable("TARN_FAKE_REG_LOG");
    if (path.isEmpty())
        return;
    ordered_json line = ordered_json::array();
    for (const QString &argument : arguments)
        line.push_back(argument.toStdString());
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(QByteArray::fromStdString(line.dump() + "\n"));
}

struct Registry
{
    QString path;
    ordered_json values = ordered_json::object();

    bool load()
    {
        QFile file(path);
        if (!file.exists())
            return true;
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        values = ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
        return values.is_object();
    }

    bool save() const
    {
        QSaveFile file(path);
        const std::string text = values.dump(2) + "\n";
        return file.open(QIODevice::WriteOnly) &&
               file.write(text.data(), qint64(text.size())) == qint64(text.size()) && file.commit();
    }

    // Value names are not case-sensitive on Windows.
    std::optional<std::string> find(const QString &name) const
    {
        for (const auto &[stored, value] : values.items()) {
            if (QString::fromStdString(stored).compare(name, Qt::CaseInsensitive) == 0)
                return stored;
        }
        return std::nullopt;
    }
};

struct Options
{
    QString name;
    QString type = QStringLiteral("REG_SZ");
    QString data;
    bool hasName = false;
    bool force = false;
};

std::optional<Options> parseOptions(const QStringList &arguments, bool takesTypeAndData, bool needsName)
{
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString option = arguments[i].toLower();
        const bool hasValue = i + 1 < arguments.size();
        if (option == QLatin1String("/v") && hasValue && !options.hasName) {
            options.name = arguments[++i];
            options.hasName = true;
        } else if (option == QLatin1String("/t") && hasValue && takesTypeAndData) {
            options.type = arguments[++i].toUpper();
        } else if (option == QLatin1String("/d") && hasValue && takesTypeAndData) {
            options.data = arguments[++i];
        } else if (option == QLatin1String("/f") && needsName) {
            options.force = true;
        } else {
            return std::nullopt;
        }
    }
    if (needsName && !options.hasName)
        return std::nullopt;
    return options;
}

std::optional<ordered_json> parseData(const QString &type, const QString &data)
{
    if (type == QLatin1String("REG_SZ") || type == QLatin1String("REG_EXPAND_SZ"))
        return ordered_json(data.toStdString());
    if (type != QLatin1String("REG_DWORD"))
        return std::nullopt;
    bool ok = false;
    const uint value = data.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? data.mid(2).toUInt(&ok, 16)
                                                                                 : data.toUInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return ordered_json(value);
}

QByteArray shownData(const ordered_json &value)
{
    const ordered_json &data = value.at("data");
    if (data.is_number())
        return "0x" + QByteArray::number(data.get<uint>(), 16);
    return QByteArray::fromStdString(data.get<std::string>());
}

bool denied(const QString &operation, const Options &options)
{
    QString names =
        qEnvironmentVariable(("TARN_FAKE_REG_DENY_" + operation.toUpper()).toLatin1().constData());
    if (operation == QLatin1String("add"))
        names += QLatin1Char(',') + qEnvironmentVariable("TARN_FAKE_REG_DENY");
    const QStringList list = names.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return list.contains(QStringLiteral("*")) ||
           (options.hasName && list.contains(options.name, Qt::CaseInsensitive));
}

void logRefusal(const QString &operation, const Options &options)
{
    QFile file(qEnvironmentVariable("TARN_FAKE_REG_REFUSALS"));
    if (file.fileName().isEmpty() || !file.open(QIODevice::Append))
        return;
    file.write(
        (operation + QLatin1Char(':') + (options.hasName ? options.name : QStringLiteral("*"))).toUtf8() +
        '\n');
}

void waitAsTold(const QString &operation, const Options &options)
{
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue("TARN_FAKE_REG_DELAY_MS", &ok);
    if (ok && delay > 0)
        QThread::msleep(ulong(delay));

    const QString holdAt = qEnvironmentVariable("TARN_FAKE_REG_HOLD_AT");
    const QString holdFile = qEnvironmentVariable("TARN_FAKE_REG_HOLD_FILE");
    if (holdFile.isEmpty() || !options.hasName ||
        holdAt.compare(operation + QLatin1Char(':') + options.name, Qt::CaseInsensitive) != 0)
        return;
    QFile marker(holdFile);
    if (!marker.open(QIODevice::WriteOnly))
        return;
    marker.close();
    while (QFile::exists(holdFile))
        QThread::msleep(5);
}

QByteArray valueLine(const std::string &name, const ordered_json &value)
{
    return "    " + QByteArray::fromStdString(name) + "    " +
           QByteArray::fromStdString(value.at("type").get<std::string>()) + "    " + shownData(value) +
           "\r\n";
}

int run(const QStringList &arguments)
{
    logCall(arguments);
    if (arguments.size() < 2)
        return syntaxError(arguments.value(0, QStringLiteral("query")));

    const QString operation = arguments[0].toLower();
    if (operation != QLatin1String("query") && operation != QLatin1String("add") &&
        operation != QLatin1String("delete"))
        return fail("ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.");

    const bool isQuery = operation == QLatin1String("query");
    const std::optional<Options> options =
        parseOptions(arguments.mid(2), operation == QLatin1String("add"), !isQuery);
    if (!options || (!isQuery && !options->force))
        return syntaxError(operation);
    const Key *key = findKey(arguments[1]);
    if (!key)
        return isQuery ? fail(kNotFound) : fail("ERROR: Invalid key name.");

    waitAsTold(operation, *options);
    if (denied(operation, *options)) {
        logRefusal(operation, *options);
        return fail("ERROR: Access is denied.");
    }

    Registry registry{registryFile(*key)};
    if (registry.path.isEmpty() || !registry.load())
        return fail("ERROR: The fake registry file named by TARN_FAKE_REGISTRY cannot be used.");
    const std::optional<std::string> stored =
        options->hasName ? registry.find(options->name) : std::optional<std::string>();

    if (isQuery) {
        QByteArray lines;
        if (!options->hasName) {
            for (const auto &[name, value] : registry.values.items())
                lines += valueLine(name, value);
            // The blank line closes the values; a key with neither values nor subkeys has none.
            if (!registry.values.empty() || !key->subkeys.isEmpty())
                lines += "\r\n";
            for (const char *subkey : key->subkeys)
                lines += fullName(*key) + '\\' + subkey + "\r\n";
        } else if (stored) {
            lines = valueLine(*stored, registry.values.at(*stored)) + "\r\n";
        } else {
            return fail(kNotFound);
        }
        out("\r\n" + fullName(*key) + "\r\n" + lines);
        return 0;
    }

    if (operation == QLatin1String("delete")) {
        if (!stored)
            return fail(kNotFound);
        registry.values.erase(*stored);
    } else {
        const std::optional<ordered_json> data = parseData(options->type, options->data);
        if (!data)
            return syntaxError(operation);
        const std::string name = stored.value_or(options->name.toStdString());
        registry.values[name] = ordered_json{{"type", options->type.toStdString()}, {"data", *data}};
    }
    if (!registry.save())
        return fail("ERROR: The fake registry file cannot be written.");
    out("The operation completed successfully.\r\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return run(app.arguments().mid(1));
}
