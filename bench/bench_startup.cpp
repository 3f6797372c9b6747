// Cold start of tarn-vpn to its welcome screen, usable, against two yardsticks built in the same
// tree and started the same way in one run: the barest Qt Quick window, and a page like the welcome
// screen made of Qt Quick Controls in the Material style (`bare_quick_window [--controls]`). Each
// says when a moment is on screen (StartReport): its first frame; its page fully shown (for
// tarn-vpn, the screens' fade over) with a text field focused and enabled; and, while `xdotool`
// types a letter every 10 ms through XTEST from the moment of launch, the first frame showing a
// letter in that field. "Usable" is the later of the last two. Processor time is the process's
// own clock at that swap (every thread, ended ones too, in nanoseconds) plus what the processes it
// started have run (their threads' /proc schedstat, read every 3 ms). After the start has settled:
// resident and anonymous memory, the peak, the threads. Run as on a desktop: an X server, a session
// bus, a tray host on it (tray_host), and tarn-vpn pointed at the development backend, running:
//   xvfb-run -a dbus-run-session -- build/bench/bench_startup [starts] [other tarn-vpn builds, up to 4]
// Another build of tarn-vpn (say, the one before a change, copied into build/bin) is measured beside
// the others in the same run.
// Each program is started afresh several times (7 unless given), all alternating, once with
// Qt Quick's default renderer (OpenGL) and once with its software renderer. Figures are medians
// with their range [min–max]. Goal: tarn-vpn usable at most 1.3× the Controls page, in wall time
// and in processor time, with both renderers.
#include "bench_figures.h"
#include "dev_backend_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace {

constexpr int kSettleMs = 1500; // after the screen is usable, so start-up work shows in the memory
constexpr int kWaitMs = 30000;  // for a program to become usable

enum Measure {
    FirstFrame,
    CpuToFrame,
    Shown,
    Typed,
    Usable,
    CpuToUsable,
    Resident,
    Anonymous,
    Peak,
    Threads,
    kMeasures
};
constexpr std::array<const char *, kMeasures> kNames = {"first frame (ms)",
                                                        "CPU to first frame (ms)",
                                                        "shown + field focused (ms)",
                                                        "typed letter shown (ms)",
                                                        "usable (ms)",
                                                        "CPU to usable (ms)",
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

// Types "a" into whatever has the keyboard, every 10 ms, through XTEST (xdotool), as a user who
// starts typing at once would.
class Typist
{
public:
    explicit Typist(const QString &xdotool)
        : m_xdotool(xdotool)
    {
        if (m_xdotool.isEmpty())
            return;
        QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("10")};
        for (int i = 0; i < kWaitMs / 10; ++i)
            keys << QStringLiteral("a");
        m_process.start(m_xdotool, keys);
    }
    ~Typist() { stop(); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
        // A key may have been left down.
        QProcess::execute(m_xdotool, {QStringLiteral("keyup"), QStringLiteral("a")});
    }

private:
    QString m_xdotool;
    QProcess m_process;
};

// A moment reported as "<name> cpu_ns=<n>": when it was read, and the processor time it carried.
struct Moment
{
    double ms = 0;
    double cpuNs = 0;
};

// With BENCH_SMAPS_DIR set, each settled start's /proc/<pid>/smaps is copied there as
// <program>-<renderer>-<n>.smaps, for the table of where each MiB goes.
void keepMappings(qint64 pid, const QString &name)
{
    const QString folder = qEnvironmentVariable("BENCH_SMAPS_DIR");
    if (folder.isEmpty())
        return;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    const QByteArray mappings = smaps.readAll();
    QDir(folder).mkpath(QStringLiteral("."));
    for (int n = 0;; ++n) {
        QFile copy(QDir(folder).filePath(QStringLiteral("%1-%2.smaps").arg(name).arg(n)));
        if (copy.exists())
            continue;
        if (copy.open(QIODevice::WriteOnly))
            copy.write(mappings);
        return;
    }
}

bool measure(const QString &name, const QString &program, const QStringList &arguments,
             const QProcessEnvironment &environment, const QString &xdotool, Sample &sample)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    Typist typist(xdotool);
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(kWaitMs))
        return false;
    bench::TreeCpu cpu(process.processId());
    QHash<QByteArray, Moment> moments;
    const bool typing = !xdotool.isEmpty();
    const auto done = [&moments, typing]() {
        return moments.contains("screens shown") && (!typing || moments.contains("typed"));
    };
    QByteArray output;
    while (!done() && clock.elapsed() < kWaitMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(3);
        cpu.sample();
        output += process.readAllStandardOutput();
        while (output.contains('\n')) {
            const QByteArray line = output.left(output.indexOf('\n'));
            output.remove(0, line.size() + 1);
            const int at = line.indexOf(" cpu_ns=");
            if (at < 0)
                continue;
            moments.insert(line.left(at), {double(clock.nsecsElapsed()) / 1e6,
                                           line.mid(at + 8).toDouble() + cpu.descendantsNs()});
        }
    }
    typist.stop();
    if (!done())
        return false;
    const Moment first = moments.value("first frame");
    const Moment shown = moments.value("screens shown");
    const Moment typed = typing ? moments.value("typed") : shown;
    const Moment usable = typed.ms > shown.ms ? typed : shown;
    sample[FirstFrame] = first.ms;
    sample[CpuToFrame] = first.cpuNs / 1e6;
    sample[Shown] = shown.ms;
    sample[Typed] = typing ? typed.ms : -1;
    sample[Usable] = usable.ms;
    sample[CpuToUsable] = usable.cpuNs / 1e6;

    QThread::msleep(kSettleMs);
    const qint64 pid = process.processId();
    keepMappings(pid, name);
    sample[Resident] = statusField(pid, "VmRSS") / 1024;
    sample[Anonymous] = statusField(pid, "RssAnon") / 1024;
    sample[Peak] = statusField(pid, "VmHWM") / 1024;
    sample[Threads] = statusField(pid, "Threads");
    process.terminate();
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished(5000);
    return true;
}

// The tray a desktop's panel offers, on this session bus.
bool startTray(QProcess &tray, const QString &path)
{
    tray.start(path, {});
    return tray.waitForReadyRead(10000) && tray.readAllStandardOutput().contains("ready");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    const QDir here(QCoreApplication::applicationDirPath());
    const QDir bin(here.filePath(QStringLiteral("../bin")));
    const QString tarn = bin.filePath(QStringLiteral("tarn-vpn"));
    const QString bare = here.filePath(QStringLiteral("bare_quick_window"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));

    QProcess tray;
    if (!startTray(tray, here.filePath(QStringLiteral("tray_host")))) {
        std::fprintf(stderr, "bench_startup: no tray host (run it under dbus-run-session)\n");
        return 1;
    }
    DevBackendProcess backend(bin.absolutePath());
    if (backend.base().isEmpty()) {
        std::fprintf(stderr, "bench_startup: the development backend did not start\n");
        return 1;
    }

    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("config/Tarn"));
    QFile prefs(QDir(home.path()).filePath(QStringLiteral("config/Tarn/TarnVPN.conf")));
    if (!prefs.open(QIODevice::WriteOnly))
        return 1;
    prefs.write("[General]\nbackends=" + backend.base().toUtf8() + "\nlang=en\n");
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
    };
    QList<Program> programs = {Program{"bare", bare, {}},
                               Program{"bare+controls", bare, {QStringLiteral("--controls")}},
                               Program{"tarn-vpn", tarn, {}}};
    // Other builds, in the order given; each is named by its place ("other 1" is the second argument).
    static const char *const kOthers[] = {"other tarn-vpn", "other 2", "other 3", "other 4"};
    for (int i = 2; i < argc && i - 2 < int(std::size(kOthers)); ++i)
        programs << Program{
            kOthers[i - 2], QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath(), {}};
    std::printf("load before: %s; tray host up; backend %s; typing through XTEST: %s\n",
                qPrintable(bench::loadAverage()), qPrintable(backend.base()),
                xdotool.isEmpty() ? "no (xdotool not found: usable = shown)" : "yes");
    for (const QString &renderer : {QString(), QStringLiteral("software")}) {
        QProcessEnvironment env = environment;
        if (!renderer.isEmpty())
            env.insert(QStringLiteral("QT_QUICK_BACKEND"), renderer);
        QList<std::array<QList<double>, kMeasures>> samples(programs.size());
        const bench::MachineBusy busy;
        for (int run = 0; run < runs; ++run) {
            // Each program takes every place in the order in turn: the one started right after
            // another has ended reads a later first frame in wall time (about 6 ms after the
            // Controls page with the software renderer), whatever program it is.
            for (qsizetype turn = 0; turn < programs.size(); ++turn) {
                const qsizetype p = (turn + run) % programs.size();
                Sample sample{};
                const QString name =
                    QStringLiteral("%1-%2").arg(QLatin1StringView(programs[p].name),
                                                renderer.isEmpty() ? QStringLiteral("opengl") : renderer);
                if (!measure(name, programs[p].path, programs[p].arguments, env, xdotool, sample)) {
                    std::fprintf(stderr, "bench_startup: %s did not become usable (is there a display?)\n",
                                 programs[p].name);
                    return 1;
                }
                for (int m = 0; m < kMeasures; ++m)
                    samples[p][m] << sample[m];
            }
        }
        std::printf("%s renderer, medians of %d starts each [min–max]; machine %.0f %% busy, load %s\n",
                    renderer.isEmpty() ? "default (OpenGL)" : "software", runs, busy.share() * 100,
                    qPrintable(bench::loadAverage()));
        std::printf("  %-28s", "");
        for (const Program &program : programs)
            std::printf(" %-24s", program.name);
        std::printf(" %9s", "tarn/bare");
        for (qsizetype p = 2; p < programs.size(); ++p)
            std::printf(" %10s", p == 2 ? "tarn/ctrls" : "other/ctrls");
        std::printf("\n");
        for (int m = 0; m < kMeasures; ++m) {
            std::printf("  %-28s", kNames[m]);
            for (qsizetype p = 0; p < programs.size(); ++p)
                std::printf(" %-24s", qPrintable(bench::spread(samples[p][m])));
            const double controls = bench::median(samples[1][m]);
            std::printf(" %8.2f×", bench::median(samples[2][m]) / bench::median(samples[0][m]));
            for (qsizetype p = 2; p < programs.size(); ++p)
                std::printf(" %9.2f×", bench::median(samples[p][m]) / controls);
            std::printf("\n");
        }
    }
    std::printf("load after: %s\n", qPrintable(bench::loadAverage()));
    std::printf("(goal: usable, in wall time and in processor time, at most 1.3× the Controls page)\n");
    tray.kill();
    tray.waitForFinished(5000);
    return 0;
}
