// One refresh of the connections screen's model with 10,000 live connections, as the engine
// stand-in answers them (FAKE_ENGINE_SYNTHETIC_CONNECTIONS): reading the answer, ordering it and
// updating the rows. The screen does this every second; goal: a median under 5 ms. Printed: the
// median, fastest and slowest of many runs, for the steady state (same connections, changed counts),
// the first load into an empty model, and the whole refresh with the request to the stand-in. The
// machine is shared: the times are the benchmark thread's own processor time, so other programs
// running at the same moment do not count; the wall-clock median is printed next to it.
#include "engine_session.h"

#include "ui/connections_model.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

constexpr int kConnections = 10000;

qint64 threadNanos()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Processor and wall-clock time of each run.
struct Runs
{
    std::vector<qint64> cpu;
    std::vector<qint64> wall;
    qint64 cpuStart = 0;
    QElapsedTimer clock;

    void start()
    {
        cpuStart = threadNanos();
        clock.start();
    }
    void stop()
    {
        cpu.push_back(threadNanos() - cpuStart);
        wall.push_back(clock.nsecsElapsed());
    }
};

double median(std::vector<qint64> nanos)
{
    std::sort(nanos.begin(), nanos.end());
    return double(nanos[nanos.size() / 2]) / 1e6;
}

void report(const char *what, const Runs &runs)
{
    const auto [fastest, slowest] = std::minmax_element(runs.cpu.begin(), runs.cpu.end());
    qInfo("%s: median %.2f ms (fastest %.2f, slowest %.2f; wall-clock median %.2f; %zu runs)", what,
          median(runs.cpu), double(*fastest) / 1e6, double(*slowest) / 1e6, median(runs.wall),
          runs.cpu.size());
}

} // namespace

class BenchConnectionsModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EngineSession> m_engine;
    QList<QByteArray> m_answers; // successive answers: the same connections, counts moving on

private slots:
    void initTestCase()
    {
        qputenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", QByteArray::number(kConnections));
        m_engine = std::make_unique<EngineSession>();
        QVERIFY(m_engine->connect());
        for (int i = 0; i < 6; ++i) {
            const std::optional<QByteArray> answer = test_support::run(m_engine->core->connectionsAnswer());
            QVERIFY(answer);
            m_answers.append(*answer);
        }
        qInfo("answer: %lld bytes", qlonglong(m_answers.constFirst().size()));
    }

    void cleanupTestCase() { m_engine.reset(); }

    void steadyRefresh()
    {
        ConnectionsModel model;
        model.apply(m_answers.at(0));
        QCOMPARE(model.totalCount(), kConnections);
        Runs runs;
        for (int run = 0; run < 200; ++run) {
            const QByteArray &answer = m_answers.at(1 + run % (m_answers.size() - 1));
            runs.start();
            model.apply(answer);
            runs.stop();
        }
        QCOMPARE(model.count(), kConnections);
        report("steady refresh of 10,000 (read, order, update)", runs);
    }

    void steadyRefreshFiltered()
    {
        ConnectionsModel model;
        model.setQuery(QStringLiteral("example.com"));
        model.apply(m_answers.at(0));
        Runs runs;
        for (int run = 0; run < 100; ++run) {
            runs.start();
            model.apply(m_answers.at(1 + run % (m_answers.size() - 1)));
            runs.stop();
        }
        QVERIFY(model.count() < model.totalCount());
        report("steady refresh of 10,000 with a query", runs);
    }

    void firstLoad()
    {
        Runs runs;
        for (int run = 0; run < 30; ++run) {
            ConnectionsModel model;
            runs.start();
            model.apply(m_answers.at(0));
            runs.stop();
        }
        report("first load of 10,000 into an empty model", runs);
    }

    void refreshWithRequest()
    {
        ConnectionsModel model;
        model.setCore(m_engine->core.get());
        QSignalSpy loaded(&model, &ConnectionsModel::loaded);
        model.refresh();
        QVERIFY(loaded.wait(10000));
        Runs runs;
        for (int run = 0; run < 20; ++run) {
            runs.start();
            model.refresh();
            QVERIFY(loaded.wait(10000));
            runs.stop();
        }
        QCOMPARE(model.totalCount(), kConnections);
        report("refresh with the request (the stand-in builds its answer meanwhile)", runs);
    }
};

QTEST_GUILESS_MAIN(BenchConnectionsModel)
#include "bench_connections_model.moc"
