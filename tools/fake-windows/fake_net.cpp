// Stands in for the Windows `net` command; only `net session`, which succeeds for an elevated
// process. TARN_FAKE_ELEVATED=1 makes this process count as elevated.

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 1 || arguments[0].compare(QLatin1String("session"), Qt::CaseInsensitive) != 0) {
        std::fputs("The syntax of this command is:\r\n\r\nNET SESSION\r\n", stderr);
        return 1;
    }
    if (qEnvironmentVariable("TARN_FAKE_ELEVATED") == QLatin1String("1")) {
        std::fputs("There are no entries in the list.\r\n\r\n", stdout);
        return 0;
    }
    std::fputs("System error 5 has occurred.\r\n\r\nAccess is denied.\r\n\r\n", stderr);
    return 2;
}
