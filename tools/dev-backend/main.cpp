// A complete local service backend for tests and demonstrations, plain HTTP on 127.0.0.1.

#include "routes.h"
#include "store.h"
#include "store_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QTimer>

#include <cstdio>

// Returns 2 for a bad option or an unreadable store file and 1 when the port cannot be bound;
// otherwise the result of the event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarn-dev-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local Tarn VPN service backend for development."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1; 0 picks a free one."),
                                  QStringLiteral("N"), QStringLiteral("8787"));
    const QCommandLineOption latest(QStringLiteral("latest-version"),
                                    QStringLiteral("Version reported by /app/latest."),
                                    QStringLiteral("VERSION"));
    const QCommandLineOption download(QStringLiteral("download"),
                                      QStringLiteral("Windows download address reported by /app/latest."),
                                      QStringLiteral("URL"));
    const QCommandLineOption autoPay(QStringLiteral("auto-pay"),
                                     QStringLiteral("Pay claimed orders by itself after this many seconds "
                                                    "(at most 86400)."),
                                     QStringLiteral("SECONDS"));
    const QCommandLineOption storePath(QStringLiteral("store"),
                                       QStringLiteral("Keep accounts, orders and redeem codes in this file "
                                                      "across restarts."),
                                       QStringLiteral("FILE"));
    parser.addOptions({port, latest, download, autoPay, storePath});
    parser.process(app);

    // Declared before the timer and the server, so it is destroyed after them; both work on it by
    // reference.
    Store store;
    bool ok = false;
    // toUInt clears ok for text and negative numbers. The upper bound guards the cast to 16 bits
    // further down, where 65536 would turn into 0 and silently pick a free port.
    const uint requestedPort = parser.value(port).toUInt(&ok);
    if (!ok || requestedPort > 65535) {
        std::fprintf(stderr, "tarn-dev-backend: invalid --port\n");
        return 2;
    }
    if (parser.isSet(latest))
        store.options.latestVersion = parser.value(latest);
    if (parser.isSet(download))
        store.options.download = parser.value(download);
    if (parser.isSet(autoPay)) {
        const int seconds = parser.value(autoPay).toInt(&ok);
        // The delay becomes a timer in milliseconds, which must not overflow.
        if (!ok || seconds < 0 || seconds > 86400) {
            std::fprintf(stderr, "tarn-dev-backend: invalid --auto-pay\n");
            return 2;
        }
        store.options.autoPaySeconds = seconds;
    }

    // Kept in the file: read now, written (whole, when it changed) twice a second and at the end.
    QTimer keeper;
    // The text last known to be in the file; the timer compares against it to decide whether to
    // write.
    std::string written;
    const QString storeFile = parser.value(storePath);
    if (!storeFile.isEmpty()) {
        QString why;
        // A failed load ends the program before anything is saved, so the file is left as it was
        // found.
        if (!store_file::load(store, storeFile, &why)) {
            std::fprintf(stderr, "tarn-dev-backend: cannot read %s: %s\n", qPrintable(storeFile),
                         qPrintable(why));
            return 2;
        }
        // Taken right after loading, so a store that has not changed since is not written back.
        written = store_file::toJson(store).dump();
        const auto keep = [&store, &storeFile, &written]() {
            std::string now = store_file::toJson(store).dump();
            // The remembered text moves on only when the save succeeds, so a failed write is tried
            // again at the next tick.
            if (now != written && store_file::save(store, storeFile))
                written = std::move(now);
        };
        QObject::connect(&keeper, &QTimer::timeout, keep);
        // Catches changes made since the last tick, up to half a second before quitting.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, keep);
        keeper.start(500);
    }

    QHttpServer server;
    addAccountRoutes(server, store);
    addServerRoutes(server, store);
    addBillingRoutes(server, store);
    addSiteRoutes(server, store);
    addDevRoutes(server, store);

    // With port 0 the system chooses the port, so the real number is known only from the return
    // value; 0 here means failure.
    const quint16 bound = server.listen(QHostAddress::LocalHost, static_cast<quint16>(requestedPort));
    if (bound == 0) {
        std::fprintf(stderr, "tarn-dev-backend: cannot listen on 127.0.0.1:%u\n", requestedPort);
        return 1;
    }
    // Set before exec() starts the event loop, so the handlers, which run from that loop, find the
    // real port in place.
    store.options.port = bound;
    Store::say(QStringLiteral("listening on 127.0.0.1:%1").arg(bound));
    return app.exec();
}
