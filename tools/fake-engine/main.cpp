// Stands in for the sing-box engine where the real one cannot run: takes the same command line
// and configuration, serves the same control API, and runs a real local proxy that dials
// directly. Environment switches make it misbehave for tests:
//   FAKE_ENGINE_LINES          lines (separated by newlines) printed at start instead of the usual ones
//   FAKE_ENGINE_EXIT_CODE      exit with this code ...
//   FAKE_ENGINE_EXIT_AFTER_MS  ... after this many milliseconds (0 when unset)
//   FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS  ... or this many milliseconds after the first traffic stream opened
//   FAKE_ENGINE_API            "never" (take connections, never answer) or a delay in ms before answering
//   FAKE_ENGINE_TRAFFIC        "garbage": a line that is not JSON before every traffic sample
//   FAKE_ENGINE_TRAFFIC_LINES  lines sent as they are by every traffic stream instead of measured samples
//   FAKE_ENGINE_TRAFFIC_MS     the traffic sample period (1000 when unset)
//   FAKE_ENGINE_DIRECT         "any" lets the proxy dial beyond the loopback address
//   FAKE_ENGINE_SYNTHETIC_CONNECTIONS  N: `/connections` also lists N connections without sockets
#include "connection_registry.h"
#include "control_api.h"
#include "engine_config.h"
#include "engine_log.h"
#include "mixed_proxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

QStringList envLines(const char *name)
{
    const QString text = qEnvironmentVariable(name);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QString hostAddress(const QString &host)
{
    return host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QElapsedTimer uptime;
    uptime.start();

    const QStringList args = app.arguments().mid(1);
    if (args.size() != 5 || args.at(0) != QLatin1String("run") || args.at(1) != QLatin1String("-c") ||
        args.at(3) != QLatin1String("-D")) {
        engine_log::fatal(QStringLiteral("usage: sing-box run -c <config.json> -D <directory>"));
        return 1;
    }
    const QString configPath = args.at(2);
    const QString dataDir = args.at(4);
    if (!QDir(dataDir).exists()) {
        engine_log::fatal(QStringLiteral("working directory ") + dataDir + QStringLiteral(" does not exist"));
        return 1;
    }

    const int exitCode = envInt("FAKE_ENGINE_EXIT_CODE", 1);
    const auto exitLater = [&app, exitCode](int ms) {
        QTimer::singleShot(ms, &app, [exitCode]() {
            std::fflush(stdout);
            std::fflush(stderr);
            std::exit(exitCode);
        });
    };
    const bool exitsAfterTraffic = qEnvironmentVariableIsSet("FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS");
    if (qEnvironmentVariableIsSet("FAKE_ENGINE_EXIT_CODE") && !exitsAfterTraffic)
        exitLater(envInt("FAKE_ENGINE_EXIT_AFTER_MS", 0));

    QString problem;
    const EngineConfig config = EngineConfig::load(configPath, &problem);
    if (!problem.isEmpty()) {
        engine_log::fatal(QStringLiteral("decode config at ") + configPath + QStringLiteral(": ") + problem);
        return 1;
    }

    const bool scripted = qEnvironmentVariableIsSet("FAKE_ENGINE_LINES");
    for (const QString &line : envLines("FAKE_ENGINE_LINES"))
        engine_log::raw(line);

    ConnectionRegistry registry;
    registry.addSynthetic(qMax(0, envInt("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", 0)));
    if (config.mixedListen) {
        auto *proxy =
            new MixedProxy(&registry, config.mixedTag,
                           qEnvironmentVariable("FAKE_ENGINE_DIRECT") == QLatin1String("any"), &app);
        if (!proxy->listen(hostAddress(*config.mixedListen), config.mixedPort)) {
            engine_log::fatal(QStringLiteral("start inbound/mixed[%1]: listen tcp %2:%3: %4")
                                  .arg(config.mixedTag, *config.mixedListen)
                                  .arg(config.mixedPort)
                                  .arg(proxy->errorString()));
            return 1;
        }
        if (!scripted)
            engine_log::info(QStringLiteral("inbound/mixed[%1]: tcp server started at %2:%3")
                                 .arg(config.mixedTag, *config.mixedListen)
                                 .arg(config.mixedPort));
    }
    if (config.tunTag && !scripted)
        engine_log::info(QStringLiteral("inbound/tun[%1]: started (stand-in: no interface is created)")
                             .arg(*config.tunTag));

    TrafficStream::Script traffic;
    traffic.periodMs = qMax(1, envInt("FAKE_ENGINE_TRAFFIC_MS", 1000));
    if (qEnvironmentVariableIsSet("FAKE_ENGINE_TRAFFIC_LINES"))
        traffic.lines = envLines("FAKE_ENGINE_TRAFFIC_LINES");
    traffic.garbage = qEnvironmentVariable("FAKE_ENGINE_TRAFFIC") == QLatin1String("garbage");
    auto *api = new ControlApi(config.secret, &registry, traffic, &app);
    if (exitsAfterTraffic) {
        // Timed from the connection being up, not from the start, which a loaded machine may stretch.
        QObject::connect(
            api, &ControlApi::trafficStreamOpened, &app,
            [exitLater]() { exitLater(envInt("FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS", 0)); },
            Qt::SingleShotConnection);
    }
    const QString apiHost = hostAddress(config.controllerHost);
    const QString apiMode = qEnvironmentVariable("FAKE_ENGINE_API");
    auto startApi = [&, api, apiHost]() {
        if (!api->listen(apiHost, config.controllerPort)) {
            engine_log::fatal(QStringLiteral("start clash api: listen tcp %1:%2: address unusable")
                                  .arg(config.controllerHost)
                                  .arg(config.controllerPort));
            std::exit(1);
        }
        if (!scripted) {
            engine_log::info(QStringLiteral("clash-api: restful api listening at %1:%2")
                                 .arg(config.controllerHost)
                                 .arg(config.controllerPort));
            engine_log::info(
                QStringLiteral("sing-box started (%1s)").arg(double(uptime.elapsed()) / 1000, 0, 'f', 2));
        }
    };
    if (apiMode == QLatin1String("never")) {
        if (!api->listenSilently(apiHost, config.controllerPort)) {
            engine_log::fatal(QStringLiteral("start clash api: address unusable"));
            return 1;
        }
    } else if (!apiMode.isEmpty()) {
        QTimer::singleShot(apiMode.toInt(), &app, startApi);
    } else {
        startApi();
    }

    return app.exec();
}
