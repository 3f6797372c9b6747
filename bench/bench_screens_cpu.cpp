// What the screens cost the processor while connected: the real window over a real application
// state, the development backend and the engine stand-in (traffic samples every second, live
// connections). Measured, each over the same time (30 s unless given in seconds as the first
// argument), as the process's own processor time (all its threads, the render thread included) in
// % of one core, with the frames the window drew:
//   idle       disconnected, home shown;
//   60 steps/s connected, home shown, the halo kept breathing at a 60 Hz display's rate (as it did);
//   breathing  connected, home shown, the user around (the halo kept awake), chart and clock running;
//   settled    connected, home shown, nobody around: the halo has settled, chart and clock run;
//   hidden     connected, the window hidden as the tray does (through the benchmark's own hook);
//   away       connected, window shown with the settings tab selected instead of home.
// Run it in a real X server, where the window draws at the display's rate as on a desktop:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_screens_cpu
//   QT_QUICK_BACKEND=software xvfb-run -a ...   (Qt Quick's own software renderer)
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a ...     (OpenGL drawn on the processor, as without a GPU)
// Without a display it falls back to the offscreen platform, which draws only when asked and so
// understates what a shown window costs.
// Processor time is read on the process's own clock (CLOCK_PROCESS_CPUTIME_ID: nanoseconds, every
// thread, ended ones too), once a second; each phase prints its mean and the median with the range of
// its one-second figures, and the machine's load over it.
// Goals: shown and connected at most 10 % of a core; hidden and connected at most 0.05 % of a core
// above the idle, disconnected app.
#include "app/shell_fixture.h"
#include "bench_figures.h"

#include "dev_backend_process.h"
#include "ui/speed_chart.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <cstdio>
#include <functional>

using test_support::run;

namespace {

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Counts
{
    int frames = 0;
    SpeedChart *chart = nullptr;
};

struct Cost
{
    double mean = 0;   // % of a core over the whole phase
    double median = 0; // of the one-second figures: a lone busy second (a late start-up task, the
                       // machine's other work) does not move it
};

// Runs the event loop for `seconds` and prints the processor time spent, in % of one core: the
// mean, and the median with the range of the one-second figures.
Cost measure(const char *what, int seconds, const Counts &counts, const std::function<void()> &meanwhile = {})
{
    const int paintsBefore = counts.chart ? counts.chart->paintCount() : 0;
    const int framesBefore = counts.frames;
    QTimer poke;
    if (meanwhile) {
        QObject::connect(&poke, &QTimer::timeout, meanwhile);
        poke.start(1000);
    }
    const bench::MachineBusy busy;
    QList<double> perSecond;
    double last = bench::processCpuSeconds();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&perSecond, &last]() {
        const double now = bench::processCpuSeconds();
        perSecond << (now - last) * 100;
        last = now;
    });
    tick.start(1000);
    const double before = bench::processCpuSeconds();
    spin(seconds * 1000);
    const double percent = (bench::processCpuSeconds() - before) / seconds * 100;
    std::printf("%-10s %7.3f %% of a core over %d s (per second: %s); %5.1f frames/s; chart painted %d "
                "times; machine %.0f %% busy\n",
                what, percent, seconds, qPrintable(bench::spread(perSecond, 3)),
                double(counts.frames - framesBefore) / seconds,
                counts.chart ? counts.chart->paintCount() - paintsBefore : 0, busy.share() * 100);
    std::fflush(stdout);
    return {percent, bench::median(perSecond)};
}

const char *graphicsName(QSGRendererInterface::GraphicsApi api)
{
    switch (api) {
    case QSGRendererInterface::Software:
        return "software";
    case QSGRendererInterface::OpenGL:
        return "OpenGL";
    default:
        return "other";
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    if (qEnvironmentVariableIsEmpty("TARN_BIN_DIR"))
        qputenv("TARN_BIN_DIR", TARN_BIN_DIR);
    qputenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", "200");
    QGuiApplication app(argc, argv);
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
    Counts counts;
    counts.chart = qobject_cast<SpeedChart *>(f.find(QStringLiteral("speedChart")));
    QObject::connect(
        f.window(), &QQuickWindow::frameSwapped, f.window(), [&counts] { ++counts.frames; },
        Qt::DirectConnection);
    std::printf("platform %s, renderer %s, load %s\n", qPrintable(QGuiApplication::platformName()),
                graphicsName(f.window()->rendererInterface()->graphicsApi()),
                qPrintable(bench::loadAverage()));
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        std::printf(
            "(offscreen: the window draws only when asked; run it in an X server for what a desktop does)\n");

    const Cost idle = measure("idle", seconds, counts);
    const QString failure = run(f.state->toggleConnect());
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "could not connect: %s\n", qPrintable(failure));
        return 1;
    }
    QObject *button = f.find(QStringLiteral("connectControl"));

    const auto wake = [button] { QMetaObject::invokeMethod(button, "wake"); };
    spin(3000);
    // As the halo used to breathe: a step every frame of a 60 Hz display.
    button->setProperty("breathStepMs", 16);
    const Cost everyFrame = measure("60 steps/s", seconds, counts, wake);
    button->setProperty("breathStepMs", 66);
    const Cost breathing = measure("breathing", seconds, counts, wake);
    spin(6000); // a few breaths, then the halo settles
    const Cost settled = measure("settled", seconds, counts);

    // The benchmark's hook: hide the window as the tray's close does (Xvfb has no tray).
    f.window()->hide();
    spin(2000);
    const Cost hidden = measure("hidden", seconds, counts);
    f.window()->show();
    f.app()->go(4);
    spin(2000);
    measure("away", seconds, counts);

    const auto ratio = [](const Cost &a, const Cost &b) { return b.mean > 0.005 ? a.mean / b.mean : 0.0; };
    std::printf("shown/hidden: 60 steps/s %.1f×, breathing %.1f×, settled %.1f×; breathing/60 steps/s %.2f "
                "(goal: shown at most 10 %% of a core)\n",
                ratio(everyFrame, hidden), ratio(breathing, hidden), ratio(settled, hidden),
                ratio(breathing, everyFrame));
    // Judged on the medians: the means also carry any lone busy second of either phase.
    const double above = hidden.median - idle.median;
    std::printf("hidden - idle: %+.3f %% of a core, medians of the one-second figures (means: %+.3f); goal: "
                "at most +0.05: %s; load %s\n",
                above, hidden.mean - idle.mean, above <= 0.05 ? "met" : "NOT met",
                qPrintable(bench::loadAverage()));
    run(f.state->toggleConnect());
    return 0;
}
