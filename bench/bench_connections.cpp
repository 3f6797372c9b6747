// Reading and ordering one `/connections` answer of 10,000 live connections: the connections
// screen does this every second, so it has to stay well inside a frame budget (goal: < 10 ms).
#include "core/core_controller.h"

#include <QRandomGenerator>
#include <QTest>

// Builds one synthetic answer before the test runs, then times how long CoreController takes to
// turn it into a sorted list. Building it once in the shared member keeps text generation out of
// the measured time. The checks after the timed block look at the last parsed result, newest
// connection first.
class BenchConnections : public QObject
{
    Q_OBJECT

private:
    QByteArray m_answer;

private slots:
    // Qt Test calls this once before the test functions, so the answer is ready when timing
    // begins.
    void initTestCase()
    {
        // Shaped like the engine's answer, in no particular order, with nanosecond start times.
        QRandomGenerator random(42);
        const QDateTime base(QDate(2026, 12, 15), QTime(4, 0), Qt::UTC);
        QByteArray list;
        for (int i = 0; i < 10000; ++i) {
            const QDateTime start = base.addMSecs(random.bounded(3600 * 1000));
            // Every third entry (0, 3, 6, ...) gets an empty host, leaving only its destination
            // address.
            const bool named = i % 3 != 0;
            list +=
                QStringLiteral(
                    R"({"id":"%1","metadata":{"network":"tcp","type":"mixed/mixed-in","sourceIP":"127.0.0.1",)"
                    R"("destinationIP":"%2","sourcePort":"%3","destinationPort":"443","host":"%4",)"
                    R"("dnsMode":"normal","processPath":""},"upload":%5,"download":%6,)"
                    R"("start":"%7","chains":["%8"],"rule":"final","rulePayload":""},)")
                    .arg(QStringLiteral("0b6c4c5e-8a1f-4d2e-9c3b-%1").arg(i, 12, 10, QLatin1Char('0')))
                    .arg(QStringLiteral("104.16.%1.%2").arg(i / 256 % 256).arg(i % 256))
                    .arg(40000 + i % 20000)
                    .arg(named ? QStringLiteral("cdn%1.example.com").arg(i) : QString())
                    .arg(random.bounded(1 << 20))
                    .arg(random.bounded(1 << 24))
                    .arg(start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
                         QStringLiteral("123456+08:00"))
                    .arg(i % 4 == 0 ? QStringLiteral("direct") : QStringLiteral("proxy"))
                    .toUtf8();
        }
        // Each entry ends in a comma; the last one must go or the array would not be valid JSON.
        list.chop(1);
        m_answer =
            R"({"downloadTotal":123456789,"uploadTotal":9876543,"connections":[)" + list + R"(],"memory":0})";
    }

    void readAndOrder10000()
    {
        // Declared outside the timed block so the checks can still reach it.
        std::optional<QList<LiveConnection>> result;
        QBENCHMARK
        {
            result = CoreController::readConnections(m_answer, "application/json; charset=utf-8");
        }
        QVERIFY(result);
        QCOMPARE(result->size(), 10000);
        // Equal start times are allowed, since random milliseconds within one hour can repeat.
        for (qsizetype i = 1; i < result->size(); ++i)
            QVERIFY(result->at(i - 1).start >= result->at(i).start);
    }
};

QTEST_GUILESS_MAIN(BenchConnections)
#include "bench_connections.moc"
