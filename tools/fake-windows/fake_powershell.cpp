// Stands in for `powershell`: records its arguments, one JSON array per call, in the file named by
// TARN_FAKE_POWERSHELL_LOG, and succeeds unless TARN_FAKE_UAC=decline, which plays a user who
// declines the consent prompt.

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <nlohmann/json.hpp>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString logPath = qEnvironmentVariable("TARN_FAKE_POWERSHELL_LOG");
    if (!logPath.isEmpty()) {
        nlohmann::ordered_json call = nlohmann::ordered_json::array();
        for (const QString &argument : app.arguments().mid(1))
            call.push_back(argument.toStdString());
        QFile log(logPath);
        if (!log.open(QIODevice::Append))
            return 1;
        log.write(QByteArray::fromStdString(call.dump() + "\n"));
    }
    return qEnvironmentVariable("TARN_FAKE_UAC") == QLatin1String("decline") ? 1 : 0;
}
