// Scrolling through 10,000 live connections, measured from outside the process: the real
// connections page (the real window over a real application state, connected to the engine
// stand-in with FAKE_ENGINE_SYNTHETIC_CONNECTIONS=10000, the Connections tab shown, every row
// loaded, the page polling as it does) against a bare Qt Quick Controls (Material) ListView of
// 10,000 similar cards in a window of the same size. Each subject is this program started again
// with `--subject app` or `--subject reference`, in turn, a fresh process each round. The same
// input for both, through XTEST (xdotool): the pointer over the list, then wheel clicks down at
// about 60 a second and as many back up. Frames are the damage the X server reports for the
// subject's window (XDamage, each with the server's time); processor time is every thread of the
// subject's own process (/proc/<pid>/task/*/schedstat; the engine stand-in it starts is not
// counted), from the first click to the last frame, divided by the frames drawn. Printed per
// subject: frames per second, frame interval p50 and p95, processor time per frame, medians over
// the rounds with their range [min–max], the load before and after, and the goal's verdicts:
// ≥ 55 fps, p95 ≤ 33 ms, processor time per frame ≤ 1.2× the reference's.
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_scroll [rounds] [clicks each way] [other]
// `other`: another build of bench_scroll (say, the one before a change, copied beside this one so
// that it finds the engine stand-in), whose app is measured in the same run as a third subject.
// Qt Quick's default renderer is OpenGL (Mesa's llvmpipe under Xvfb); QT_QUICK_BACKEND=software
// in the environment measures the software renderer instead.
#include "bench_figures.h"
#include "bench_scroll_subjects.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPoint>
#include <QProcess>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QThread>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr int kWidth = 1000; // the subjects' windows
constexpr int kHeight = 700;
constexpr QPoint kPointer{400, 420}; // over the rows' texts, away from their buttons
constexpr quint32 kSameFrameMs = 2;  // damage this close to the last is the same frame's
constexpr int kQuietMs = 400;        // no damage for this long: the scroll is over
constexpr int kWarmUpClicks = 20;

// The frames the X server shows in one window: its damage, grouped, with the server's times.
class DamageFrames
{
public:
    explicit DamageFrames(xcb_window_t window)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!extension || !extension->present)
            return;
        m_notify = extension->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1),
                                                 nullptr));
        m_damage = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, m_damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_connection);
        m_ok = true;
    }
    ~DamageFrames()
    {
        if (m_ok)
            xcb_damage_destroy(m_connection, m_damage);
        xcb_disconnect(m_connection);
    }
    bool ok() const { return m_ok; }

    // Reads what has come; the number of new frames.
    int poll()
    {
        int added = 0;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == m_notify) {
                const quint32 time = reinterpret_cast<xcb_damage_notify_event_t *>(event)->timestamp;
                if (m_times.isEmpty() || time - m_last > kSameFrameMs) {
                    m_times.append(time);
                    ++added;
                }
                m_last = time;
            }
            std::free(event);
        }
        return added;
    }
    // Server times of the frames, in ms.
    QList<quint32> take() { return std::exchange(m_times, {}); }

private:
    xcb_connection_t *m_connection;
    xcb_damage_damage_t m_damage = 0;
    quint8 m_notify = 0;
    bool m_ok = false;
    quint32 m_last = 0;
    QList<quint32> m_times;
};

// Whose processor time: every thread of the subject, its main (GUI) thread, Qt Quick's render
// thread, and Mesa's rasteriser threads (llvmpipe-N).
enum Kind { All, Main, Render, Rasteriser, kKinds };
using PerKind = std::array<double, kKinds>;

// Processor time of one process's threads by kind, read from outside
// (/proc/<pid>/task/<tid>/schedstat), in nanoseconds. A thread that ends is remembered at its last
// reading.
class ThreadCpu
{
public:
    explicit ThreadCpu(qint64 pid)
        : m_pid(pid)
        , m_tasks(QStringLiteral("/proc/%1/task").arg(pid))
    {}

    void sample()
    {
        for (const QString &tid : QDir(m_tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(m_tasks + u'/' + tid + QStringLiteral("/schedstat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            Thread &thread = m_threads[tid.toLongLong()];
            thread.ns = std::max(thread.ns, stat.readAll().split(' ').value(0).toDouble());
            if (thread.kind == All) {
                QFile comm(m_tasks + u'/' + tid + QStringLiteral("/comm"));
                const QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll() : QByteArray();
                thread.kind = tid.toLongLong() == m_pid            ? Main
                              : name.startsWith("QSGRenderThread") ? Render
                              : name.startsWith("llvmpipe")        ? Rasteriser
                                                                   : kKinds;
            }
        }
    }
    PerKind ns() const
    {
        PerKind total{};
        for (const Thread &thread : m_threads) {
            total[All] += thread.ns;
            if (thread.kind != kKinds)
                total[thread.kind] += thread.ns;
        }
        return total;
    }

private:
    struct Thread
    {
        double ns = 0;
        Kind kind = All; // All: not yet named; kKinds: none of the others
    };
    qint64 m_pid;
    QString m_tasks;
    QHash<qint64, Thread> m_threads;
};

struct Figures
{
    double fps = 0, p50 = 0, p95 = 0, frames = 0;
    PerKind msPerFrame{}; // processor time
    int deepest = -1;
};

QByteArray readLine(QProcess &process, const QByteArray &start, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith(start))
                return line.mid(start.size());
            continue;
        }
        if (process.state() != QProcess::Running)
            break;
        process.waitForReadyRead(100);
    }
    return {};
}

// Waits until nothing has been drawn for a while (or 10 s).
void settle(DamageFrames &damage)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastDamage = 0;
    while (clock.elapsed() - lastDamage < kQuietMs && clock.elapsed() < 10000) {
        if (damage.poll() > 0)
            lastDamage = clock.elapsed();
        QThread::msleep(2);
    }
    damage.take();
}

struct Scroll
{
    QList<quint32> frames; // the X server's times
    PerKind cpuNs{};       // the subject's own threads, from the first click to the last frame
};

// Wheel clicks down over the list at about 60 a second and as many up, until drawing stops.
Scroll scroll(DamageFrames &damage, const QString &xdotool, int clicks, qint64 pid)
{
    ThreadCpu cpu(pid);
    cpu.sample();
    const PerKind cpuStart = cpu.ns();
    QProcess input;
    const QStringList wheel = {QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
                               QStringLiteral("--delay"), QStringLiteral("16")};
    input.start(xdotool, QStringList(wheel) << QStringLiteral("5") << wheel << QStringLiteral("4"));
    PerKind cpuEnd = cpuStart;
    QElapsedTimer clock;
    clock.start();
    qint64 lastDamage = 0;
    for (int tick = 0;; ++tick) {
        if (damage.poll() > 0) {
            lastDamage = clock.elapsed();
            cpu.sample();
            cpuEnd = cpu.ns();
        } else if (tick % 25 == 0) {
            cpu.sample(); // a thread that ends is remembered at its last reading
        }
        if (input.state() == QProcess::NotRunning && clock.elapsed() - lastDamage > kQuietMs)
            break;
        QCoreApplication::processEvents(); // notices the input's end
        QThread::msleep(2);
    }
    Scroll done{damage.take(), {}};
    for (int kind = 0; kind < kKinds; ++kind)
        done.cpuNs[kind] = cpuEnd[kind] - cpuStart[kind];
    return done;
}

// One subject started, scrolled and ended; nothing when it failed.
struct Subject
{
    QString name;
    QString program; // a bench_scroll, started as `program --subject role`
    QString role;
};

std::optional<Figures> measure(const Subject &subject, int clicks, const QString &xdotool, int &api)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(subject.program, {QStringLiteral("--subject"), subject.role});
    process.waitForStarted(10000);
    const QList<QByteArray> ready = readLine(process, "ready ", 60000).split(' ');
    if (ready.size() < 3) {
        std::fprintf(stderr, "bench_scroll: the %s did not show its list\n", qPrintable(subject.name));
        return std::nullopt;
    }
    const QString window = QString::fromLatin1(ready[0]);
    api = ready[2].toInt();
    DamageFrames damage(xcb_window_t(ready[0].toULongLong()));
    if (!damage.ok()) {
        std::fprintf(stderr, "bench_scroll: no XDamage on this display\n");
        return std::nullopt;
    }
    QProcess::execute(xdotool, {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                QString::number(kPointer.x()), QString::number(kPointer.y())});
    settle(damage);
    // A short scroll first: without a display's vsync, Qt Quick finds in its first frames of
    // animation that it must time them itself, and draws those few as fast as it can.
    scroll(damage, xdotool, kWarmUpClicks, process.processId());
    settle(damage);
    const Scroll measured = scroll(damage, xdotool, clicks, process.processId());
    process.write("report\n");
    const int deepest = readLine(process, "deepest ", 10000).toInt();
    if (!process.waitForFinished(20000))
        process.kill();
    const QList<quint32> &times = measured.frames;
    if (times.size() < 10) {
        std::fprintf(stderr, "bench_scroll: the %s drew %lld frames while scrolled\n",
                     qPrintable(subject.name), qlonglong(times.size()));
        return std::nullopt;
    }
    QList<double> intervals;
    for (qsizetype i = 1; i < times.size(); ++i)
        intervals.append(double(times[i] - times[i - 1]));
    std::sort(intervals.begin(), intervals.end());
    Figures figures;
    figures.frames = double(times.size());
    figures.fps = double(intervals.size()) * 1000 / double(times.constLast() - times.constFirst());
    figures.p50 = intervals[intervals.size() / 2];
    figures.p95 = intervals[std::min(intervals.size() - 1, qsizetype(double(intervals.size()) * 0.95))];
    for (int kind = 0; kind < kKinds; ++kind)
        figures.msPerFrame[kind] = measured.cpuNs[kind] / 1e6 / figures.frames;
    figures.deepest = deepest;
    return figures;
}

struct Series
{
    QList<double> fps, p50, p95, frames;
    std::array<QList<double>, kKinds> cpu;
    int deepest = -1;
    void add(const Figures &f)
    {
        fps << f.fps;
        p50 << f.p50;
        p95 << f.p95;
        for (int kind = 0; kind < kKinds; ++kind)
            cpu[kind] << f.msPerFrame[kind];
        frames << f.frames;
        deepest = std::max(deepest, f.deepest);
    }
};

int benchmark(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const int clicks = argc > 2 ? std::max(10, QByteArray(argv[2]).toInt()) : 180;
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_scroll: needs an X display and xdotool (run it under xvfb-run)\n");
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    QList<Subject> subjects = {{QStringLiteral("app"), self, QStringLiteral("app")},
                               {QStringLiteral("reference"), self, QStringLiteral("reference")}};
    if (argc > 3)
        subjects.append({QStringLiteral("other app"),
                         QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath(),
                         QStringLiteral("app")});
    std::printf("load before %s; %d rounds, %d wheel clicks down and %d up at about 60 a second\n",
                qPrintable(bench::loadAverage()), rounds, clicks, clicks);
    std::fflush(stdout);
    const bench::MachineBusy busy;
    QList<Series> series(subjects.size());
    int api = -1;
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype s = 0; s < subjects.size(); ++s) {
            const qsizetype at = (s + round) % subjects.size(); // who goes first alternates
            const std::optional<Figures> figures = measure(subjects[at], clicks, xdotool, api);
            if (!figures)
                return 1;
            series[at].add(*figures);
            const PerKind &ms = figures->msPerFrame;
            std::printf("  round %d %-9s %5.1f fps, p50 %3.0f ms, p95 %3.0f ms, CPU %5.2f ms a frame (main "
                        "%.2f, render %.2f, rasteriser %.2f), %4.0f frames, down to row %d\n",
                        round + 1, qPrintable(subjects[at].name), figures->fps, figures->p50, figures->p95,
                        ms[All], ms[Main], ms[Render], ms[Rasteriser], figures->frames, figures->deepest);
            std::fflush(stdout);
        }
    }
    std::printf("renderer %s; window %d × %d; medians of %d rounds [min–max]; machine %.0f %% busy\n",
                api == QSGRendererInterface::Software ? "software"
                : api == QSGRendererInterface::OpenGL ? "OpenGL"
                                                      : "other",
                kWidth, kHeight, rounds, busy.share() * 100);
    for (qsizetype s = 0; s < subjects.size(); ++s) {
        const Series &f = series[s];
        std::printf("  %-9s %s fps, frame p50 %s ms, p95 %s ms; %s frames\n", qPrintable(subjects[s].name),
                    qPrintable(bench::spread(f.fps)), qPrintable(bench::spread(f.p50, 0)),
                    qPrintable(bench::spread(f.p95, 0)), qPrintable(bench::spread(f.frames, 0)));
        std::printf("  %-9s CPU a frame %s ms: main thread %s, render thread %s, rasteriser %s\n", "",
                    qPrintable(bench::spread(f.cpu[All], 2)), qPrintable(bench::spread(f.cpu[Main], 2)),
                    qPrintable(bench::spread(f.cpu[Render], 2)),
                    qPrintable(bench::spread(f.cpu[Rasteriser], 2)));
    }
    const double fps = bench::median(series[0].fps);
    const double p95 = bench::median(series[0].p95);
    const double ratio = bench::median(series[0].cpu[All]) / bench::median(series[1].cpu[All]);
    if (subjects.size() > 2)
        std::printf("other app: CPU a frame %.2f× the reference's\n",
                    bench::median(series[2].cpu[All]) / bench::median(series[1].cpu[All]));
    const bool met = fps >= 55 && p95 <= 33 && ratio <= 1.2;
    std::printf("goals for the app: ≥ 55 fps %s (%.1f); p95 ≤ 33 ms %s (%.0f); CPU a frame ≤ 1.2× the "
                "reference's %s (%.2f×)\n",
                fps >= 55 ? "met" : "NOT met", fps, p95 <= 33 ? "met" : "NOT met", p95,
                ratio <= 1.2 ? "met" : "NOT met", ratio);
    std::printf("load after %s (the machine is shared: compare figures of one run only)\n",
                qPrintable(bench::loadAverage()));
    return met ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--subject") == 0) {
        if (qstrcmp(argv[2], "app") == 0)
            return bench_scroll::appSubject(argc, argv);
        return bench_scroll::referenceSubject(argc, argv);
    }
    return benchmark(argc, argv);
}
