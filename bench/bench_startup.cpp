// Cold start to the first frame, and peak memory, of tarn-vpn against a bare Qt Quick window built
// in the same tree, in one run (goal: at most 1.3× each). Run in a real X server with a session bus,
// as the program runs on a desktop:
//   xvfb-run -a dbus-run-session -- build/bench/bench_startup
// Each program is started afresh several times, alternating; the medians are compared, once with
// Qt Quick's default OpenGL renderer and once with its software renderer (a virtual X server's
// OpenGL compiles every new shader on the processor, which weighs on richer screens). tarn-vpn
// starts in a home of its own on its welcome screen (a backend address that answers nothing).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRuns = 5;
constexpr int kSettleMs = 1500; // after the first frame, so start-up work shows in the peak

struct Sample
{
    double firstFrameMs = -1;
    double peakMiB = -1;
};

double peakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

Sample measure(const QString &program, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProgram(program);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start();
    Sample sample;
    while (process.waitForReadyRead(30000)) {
        if (process.readAllStandardOutput().contains("first frame")) {
            sample.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    QThread::msleep(kSettleMs);
    sample.peakMiB = peakMiB(process.processId());
    process.terminate();
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished(5000);
    return sample;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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

    for (const QString &renderer : {QString(), QStringLiteral("software")}) {
        QProcessEnvironment env = environment;
        if (!renderer.isEmpty())
            env.insert(QStringLiteral("QT_QUICK_BACKEND"), renderer);
        QList<double> tarnFrame, tarnPeak, bareFrame, barePeak;
        for (int run = 0; run < kRuns; ++run) {
            const Sample b = measure(bare, env);
            const Sample t = measure(tarn, env);
            if (b.firstFrameMs < 0 || t.firstFrameMs < 0) {
                std::fprintf(stderr,
                             "bench_startup: a program showed no first frame (is there a display?)\n");
                return 1;
            }
            bareFrame << b.firstFrameMs;
            barePeak << b.peakMiB;
            tarnFrame << t.firstFrameMs;
            tarnPeak << t.peakMiB;
        }
        std::printf("%s renderer\n", renderer.isEmpty() ? "default (OpenGL)" : "software");
        std::printf("  first frame  bare %7.1f ms   tarn-vpn %7.1f ms   ratio %.2f\n", median(bareFrame),
                    median(tarnFrame), median(tarnFrame) / median(bareFrame));
        std::printf("  peak memory  bare %7.1f MiB  tarn-vpn %7.1f MiB  ratio %.2f\n", median(barePeak),
                    median(tarnPeak), median(tarnPeak) / median(barePeak));
    }
    std::printf("(medians of %d starts each; goal: both ratios at most 1.3)\n", kRuns);
    return 0;
}
