// Cold start of tarn-vpn against two yardsticks built in the same tree, in one run: the barest Qt
// Quick window, and the same window made of Qt Quick Controls in the Material style. Measured: the
// time to the first frame, the processor time spent by then, the time until tarn-vpn's screens have
// replaced its start view (the yardsticks' first frame), and after the start has settled the
// resident and anonymous memory, the peak, and the threads (goal: first frame at most 1.3×, processor
// to first frame at most 1.5×, resident memory at most 1.3× the bare window). Run in a real X server
// with a session bus, as the program runs on a desktop:
//   xvfb-run -a dbus-run-session -- build/bench/bench_startup [starts]
// Each program is started afresh several times (7 unless given), the three alternating; the medians
// are compared, once with Qt Quick's default OpenGL renderer and once with its software renderer.
// tarn-vpn starts in a home of its own on its welcome screen (a backend address that answers nothing).
#include "bench_figures.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int kSettleMs = 1500; // after the first frame, so start-up work shows in the memory

enum Measure { FirstFrame, CpuToFrame, ScreensShown, Resident, Anonymous, Peak, Threads, kMeasures };
constexpr std::array<const char *, kMeasures> kNames = {"first frame (ms)",
                                                        "CPU to first frame (ms)",
                                                        "screens shown (ms)",
                                                        "resident memory (MiB)",
                                                        "anonymous memory (MiB)",
                                                        "peak memory (MiB)",
                                                        "threads"};

using Sample = std::array<double, kMeasures>;

// A field of /proc/<pid>/status in its own unit (kB for memory).
double statusField(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

// The processor time the process has spent, user and system, in milliseconds.
double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

bool measure(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
             bool screensLater, Sample &sample)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start();
    // tarn-vpn says "screens shown" when its screens have replaced the start view; the yardsticks
    // show theirs in their first frame.
    bool framed = false;
    QByteArray output;
    while (sample[ScreensShown] == 0 && process.waitForReadyRead(30000)) {
        output += process.readAllStandardOutput();
        if (!framed && output.contains("first frame")) {
            sample[FirstFrame] = double(clock.nsecsElapsed()) / 1e6;
            sample[CpuToFrame] = cpuMs(process.processId());
            framed = true;
            if (!screensLater)
                sample[ScreensShown] = sample[FirstFrame];
        }
        if (output.contains("screens shown"))
            sample[ScreensShown] = double(clock.nsecsElapsed()) / 1e6;
    }
    QThread::msleep(kSettleMs);
    const qint64 pid = process.processId();
    sample[Resident] = statusField(pid, "VmRSS") / 1024;
    sample[Anonymous] = statusField(pid, "RssAnon") / 1024;
    sample[Peak] = statusField(pid, "VmHWM") / 1024;
    sample[Threads] = statusField(pid, "Threads");
    process.terminate();
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished(5000);
    return framed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    const QDir bin(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    const QString tarn = bin.filePath(QStringLiteral("tarn-vpn"));
    const QString bare =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bare_quick_window"));

    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("config/Tarn"));
    QFile prefs(QDir(home.path()).filePath(QStringLiteral("config/Tarn/TarnVPN.conf")));
    if (!prefs.open(QIODevice::WriteOnly))
        return 1;
    prefs.write("[General]\nbackends=http://127.0.0.1:9\nlang=en\n");
    prefs.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("appdata")));
    environment.insert(QStringLiteral("TARN_FAKE_REGISTRY"), home.filePath(QStringLiteral("registry.json")));
    environment.insert(QStringLiteral("PATH"), bin.filePath(QStringLiteral("fake-windows")) + u':' +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("TARN_REPORT_FIRST_FRAME"), QStringLiteral("1"));

    struct Program
    {
        const char *name;
        QString path;
        QStringList arguments;
        bool screensLater = false;
    };
    const std::array<Program, 3> programs = {Program{"bare", bare, {}},
                                             Program{"bare+controls", bare, {QStringLiteral("--controls")}},
                                             Program{"tarn-vpn", tarn, {}, true}};
    std::printf("load before: %s\n", qPrintable(bench::loadAverage()));
    for (const QString &renderer : {QString(), QStringLiteral("software")}) {
        QProcessEnvironment env = environment;
        if (!renderer.isEmpty())
            env.insert(QStringLiteral("QT_QUICK_BACKEND"), renderer);
        std::array<std::array<QList<double>, kMeasures>, 3> samples;
        for (int run = 0; run < runs; ++run) {
            for (std::size_t p = 0; p < programs.size(); ++p) {
                Sample sample{};
                if (!measure(programs[p].path, programs[p].arguments, env, programs[p].screensLater,
                             sample)) {
                    std::fprintf(stderr, "bench_startup: %s showed no first frame (is there a display?)\n",
                                 programs[p].name);
                    return 1;
                }
                for (int m = 0; m < kMeasures; ++m)
                    samples[p][m] << sample[m];
            }
        }
        std::printf("%s renderer (medians of %d starts each)\n",
                    renderer.isEmpty() ? "default (OpenGL)" : "software", runs);
        std::printf("  %-24s %10s %14s %10s %12s %12s\n", "", "bare", "bare+controls", "tarn-vpn",
                    "tarn/bare", "tarn/ctrls");
        for (int m = 0; m < kMeasures; ++m) {
            const double b = bench::median(samples[0][m]);
            const double c = bench::median(samples[1][m]);
            const double t = bench::median(samples[2][m]);
            std::printf("  %-24s %10.1f %14.1f %10.1f %11.2f× %11.2f×\n", kNames[m], b, c, t, t / b, t / c);
        }
    }
    std::printf("load after: %s\n", qPrintable(bench::loadAverage()));
    std::printf("(goals: first frame at most 1.3×, processor to first frame at most 1.5×, resident memory "
                "at most 1.3× the bare window)\n");
    return 0;
}
