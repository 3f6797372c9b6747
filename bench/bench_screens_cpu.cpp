// What the screens cost the processor while connected: the real window over a real application
// state, the development backend and the engine stand-in (traffic samples every second, live
// connections), rendered off screen. Measured, each over the same time (30 s unless given in
// seconds as the first argument), as the process's own processor time in % of one core:
//   idle      disconnected, home shown;
//   visible   connected, home shown: the halo breathes, the chart and the clock run;
//   hidden    connected, the window hidden as the tray does (through the benchmark's own hook);
//   away      connected, window shown with the settings tab selected instead of home.
// Goal: hidden within noise of idle (≤ 0.5 % of a core apart).
#include "app/shell_fixture.h"

#include "dev_backend_process.h"
#include "ui/speed_chart.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

using test_support::run;

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop for `seconds` and prints the processor time spent, in % of one core.
double measure(const char *what, int seconds, SpeedChart *chart)
{
    const int paintsBefore = chart ? chart->paintCount() : 0;
    const double before = processCpuSeconds();
    spin(seconds * 1000);
    const double percent = (processCpuSeconds() - before) / seconds * 100;
    std::printf("%-8s %6.2f %% of a core over %d s; chart painted %d times\n", what, percent, seconds,
                chart ? chart->paintCount() - paintsBefore : 0);
    std::fflush(stdout);
    return percent;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TARN_BIN_DIR"))
        qputenv("TARN_BIN_DIR", TARN_BIN_DIR);
    qputenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", "200");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 30;

    run(TarnApi::detectDeviceName([] { return QStringLiteral("bench-pc"); }));
    DevBackendProcess backend(qEnvironmentVariable("TARN_BIN_DIR"));
    ShellFixture f;
    if (backend.base().isEmpty() || !f.start(QStringLiteral("en"), {backend.base()})) {
        std::fprintf(stderr, "the backend or the window did not start\n");
        return 1;
    }
    const QString email = QStringLiteral("bench@example.cn");
    run(f.state->login(email, QStringLiteral("correct horse 8"), true));
    const std::optional<QString> code = run(backend.codeFor(email));
    if (!code || !run(f.state->verifyCode(*code)).isEmpty()) {
        std::fprintf(stderr, "could not sign up\n");
        return 1;
    }
    f.app()->go(0);
    spin(3000);
    auto *chart = qobject_cast<SpeedChart *>(f.find(QStringLiteral("speedChart")));

    const double idle = measure("idle", seconds, chart);
    const QString failure = run(f.state->toggleConnect());
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "could not connect: %s\n", qPrintable(failure));
        return 1;
    }
    spin(3000);
    measure("visible", seconds, chart);

    // The benchmark's hook: hide the window as the tray's close does (Xvfb has no tray).
    f.window()->hide();
    spin(2000);
    const double hidden = measure("hidden", seconds, chart);
    f.window()->show();
    f.app()->go(4);
    spin(2000);
    measure("away", seconds, chart);

    std::printf("hidden - idle: %+.2f %% of a core (goal: within 0.5)\n", hidden - idle);
    run(f.state->toggleConnect());
    return 0;
}
