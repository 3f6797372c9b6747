#pragma once

// What the benchmarks share: medians with their spread, the machine's load, and processor time on
// clocks with nanoseconds.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <ctime>

namespace bench {

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

// "median [min–max]", in the given precision.
inline QString spread(QList<double> values, int decimals = 1)
{
    if (values.isEmpty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 [%2–%3]")
        .arg(median(values), 0, 'f', decimals)
        .arg(values.constFirst(), 0, 'f', decimals)
        .arg(values.constLast(), 0, 'f', decimals);
}

// The load averages over 1, 5 and 15 minutes.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QStringLiteral("unknown");
}

// How busy the whole machine's processors were between two readings, as a share of all of them
// (what else ran beside the benchmark).
class MachineBusy
{
public:
    MachineBusy() { read(m_busy, m_total); }
    // Since construction, 0–1.
    double share() const
    {
        double busy = 0;
        double total = 0;
        read(busy, total);
        return total > m_total ? (busy - m_busy) / (total - m_total) : 0;
    }

private:
    static void read(double &busy, double &total)
    {
        QFile stat(QStringLiteral("/proc/stat"));
        busy = total = 0;
        if (!stat.open(QIODevice::ReadOnly))
            return;
        // cpu  user nice system idle iowait irq softirq steal ...
        const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
        for (int i = 1; i < fields.size(); ++i) {
            total += fields[i].toDouble();
            if (i != 4 && i != 5)
                busy += fields[i].toDouble();
        }
    }
    double m_busy = 0;
    double m_total = 0;
};

// This process's processor time, all its threads (ended ones too), in seconds, to the nanosecond.
inline double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Processor time of a process and every process it started, read from outside: the nanoseconds
// each thread has run (/proc/<pid>/task/<tid>/schedstat). A thread that has ended is gone from
// /proc, so each is remembered at its last reading; read often, little is missed.
class TreeCpu
{
public:
    explicit TreeCpu(qint64 pid)
        : m_root(pid)
    {}

    void sample() { visit(m_root, true); }
    // Nanoseconds, the root process's own threads.
    double rootNs() const { return sum(true); }
    // Nanoseconds, the processes it started (and theirs).
    double descendantsNs() const { return sum(false); }

private:
    void visit(qint64 pid, bool root)
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks + u'/' + tid + QStringLiteral("/schedstat"));
            if (stat.open(QIODevice::ReadOnly)) {
                const double ns = stat.readAll().split(' ').value(0).toDouble();
                Thread &thread = m_threads[tid.toLongLong()];
                thread.ns = std::max(thread.ns, ns);
                thread.root = root;
            }
            QFile children(tasks + u'/' + tid + QStringLiteral("/children"));
            if (children.open(QIODevice::ReadOnly)) {
                for (const QByteArray &child : children.readAll().simplified().split(' ')) {
                    if (!child.isEmpty())
                        visit(child.toLongLong(), false);
                }
            }
        }
    }
    double sum(bool root) const
    {
        double total = 0;
        for (const Thread &thread : m_threads) {
            if (thread.root == root)
                total += thread.ns;
        }
        return total;
    }

    struct Thread
    {
        double ns = 0;
        bool root = false;
    };
    qint64 m_root;
    QHash<qint64, Thread> m_threads;
};

} // namespace bench
