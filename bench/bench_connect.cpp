// How long a connect takes beyond what the engine itself needs ("Proxy only", so the system proxy
// is set through the reg stand-in as on Windows). Measured side by side, interleaved, as medians:
//   engine     the engine stand-in started with the same configuration, from its start until its
//              control API accepts a connection (asked every 2 ms);
//   connect    the controller's connect, from the tap until connected, with the readiness poll as
//              it is (quick at first, backing off to 300 ms) and with a fixed 300 ms poll.
// Goal: connect at most one 300 ms poll above the engine's readiness.
//   build/bench/bench_connect [runs]
#include "bench_figures.h"
#include "common/run_task.h"
#include "core/controller_fixture.h"
#include "core/core_controller.h"
#include "core/engine_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Milliseconds from the engine's start with `configText` until its control API accepts a
// connection; -1 if never.
double engineReadiness(const QString &engine, const QString &dataDir, const QByteArray &configText)
{
    // The controller removes its configuration at disconnect; the engine gets the same one back.
    QFile config(engine_paths::configPath(dataDir));
    if (!config.open(QIODevice::WriteOnly) || config.write(configText) != configText.size())
        return -1;
    config.close();
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("\"external_controller\":\"127\\.0\\.0\\.1:(\\d+)\""))
            .match(QString::fromUtf8(configText));
    if (!port.hasMatch())
        return -1;
    QProcess process;
    process.setProgram(engine);
    process.setArguments(engine_paths::engineArguments(dataDir));
    process.setWorkingDirectory(dataDir);
    QElapsedTimer clock;
    clock.start();
    process.start();
    double readyMs = -1;
    while (clock.elapsed() < 10000 && process.state() != QProcess::NotRunning) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port.captured(1).toUInt()));
        if (probe.waitForConnected(100)) {
            readyMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::msleep(2);
    }
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(2000);
    QFile::remove(config.fileName());
    return readyMs;
}

class Controller
{
public:
    Controller(const QString &engine, const QString &dataDir, std::chrono::milliseconds firstPoll)
        : m_dataDir(dataDir)
    {
        CoreController::Options options;
        options.coreExe = engine;
        options.timing.apiFirstPoll = firstPoll;
        core = std::make_unique<CoreController>([](std::optional<int>) -> QCoro::Task<void> { co_return; },
                                                dataDir, options);
    }
    ~Controller() { test_support::run(core->disconnect()); }

    // Milliseconds from the tap until connected; -1 if it failed.
    double connect()
    {
        QElapsedTimer clock;
        clock.start();
        try {
            test_support::run(core->connect(controller_fixture::testProfile(), false, false));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "connect failed: %s\n", e.what());
            return -1;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        QFile config(engine_paths::configPath(m_dataDir));
        if (config.open(QIODevice::ReadOnly))
            configText = config.readAll();
        test_support::run(core->disconnect());
        return core->status() == CoreStatus::disconnected ? ms : -1;
    }

    std::unique_ptr<CoreController> core;
    QByteArray configText; // of the last connect

private:
    QString m_dataDir;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 9;
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    const QString engine = stand_ins::engine(bin);

    QTemporaryDir home;
    qputenv("APPDATA", home.filePath(QStringLiteral("appdata")).toLocal8Bit());
    qputenv("TARN_FAKE_REGISTRY", home.filePath(QStringLiteral("registry.json")).toLocal8Bit());
    qputenv("PATH", (QDir(bin).filePath(QStringLiteral("fake-windows")) + u':' + qEnvironmentVariable("PATH"))
                        .toLocal8Bit());
    const QString dataDir = engine_paths::dataDirectory();

    Controller quick(engine, dataDir, CoreController::Timing{}.apiFirstPoll);
    Controller fixed(engine, dataDir, CoreController::Timing{}.apiPollInterval);
    QList<double> ready, quickMs, fixedMs;
    std::printf("load before: %s\n", qPrintable(bench::loadAverage()));
    for (int run = 0; run < runs; ++run) {
        const double q = quick.connect();
        const double f = fixed.connect();
        const double e = engineReadiness(engine, dataDir, quick.configText);
        if (q < 0 || f < 0 || e < 0) {
            std::fprintf(stderr, "bench_connect: a run failed\n");
            return 1;
        }
        quickMs << q;
        fixedMs << f;
        ready << e;
    }
    const double e = bench::median(ready);
    std::printf("medians of %d runs, interleaved:\n", runs);
    std::printf("  engine ready                 %7.1f ms\n", e);
    std::printf("  connect, quick then 300 ms   %7.1f ms  (%+7.1f ms above the engine)\n",
                bench::median(quickMs), bench::median(quickMs) - e);
    std::printf("  connect, every 300 ms        %7.1f ms  (%+7.1f ms above the engine)\n",
                bench::median(fixedMs), bench::median(fixedMs) - e);
    std::printf("load after: %s\n(goal: connect at most one 300 ms poll above the engine)\n",
                qPrintable(bench::loadAverage()));
    return 0;
}
