// The way out always ends the process, whatever the shutdown does; the window's retries after
// start-up show it again unless the user has closed it meanwhile; bringing the window back shows
// it restored, however it went away.
#include "app/quit_path.h"
#include "app/window_steps.h"

#include <QCoro/QCoroTimer>

#include <QElapsedTimer>
#include <QTest>
#include <QWindow>

#include <stdexcept>

using namespace std::chrono_literals;

class TestWindowAndQuit : public QObject
{
    Q_OBJECT

private slots:
    void quitAlwaysEnds_data();
    void quitAlwaysEnds();
    void quitRunsOnce();
    void retries_data();
    void retries();
    void showRestores_data();
    void showRestores();
};

void TestWindowAndQuit::quitAlwaysEnds_data()
{
    QTest::addColumn<QString>("shutdown"); // "ok", "fails" or "hangs"
    QTest::addColumn<bool>("waitsForLimit");
    QTest::addColumn<bool>("held"); // the caller cannot return before the end (the session ends)
    QTest::newRow("a shutdown that finishes") << "ok" << false << false;
    QTest::newRow("a shutdown that fails is only logged") << "fails" << false << false;
    QTest::newRow("a shutdown that hangs is left behind") << "hangs" << true << false;
    QTest::newRow("held: returns once the shutdown has finished") << "ok" << false << true;
    QTest::newRow("held: a hang ends at the limit") << "hangs" << true << true;
}

void TestWindowAndQuit::quitAlwaysEnds()
{
    QFETCH(QString, shutdown);
    QFETCH(bool, waitsForLimit);
    QFETCH(bool, held);

    QStringList steps;
    // A hanging shutdown waits until released, so the test can let it end before its locals go.
    bool released = false;
    QuitPath::Steps quitSteps;
    quitSteps.shutdown = [&steps, &released, shutdown]() -> QCoro::Task<void> {
        steps << QStringLiteral("shutdown");
        if (shutdown == u"fails")
            throw std::runtime_error("the proxy could not be restored");
        if (shutdown == u"hangs")
            while (!released)
                co_await QCoro::sleepFor(10ms);
        steps << QStringLiteral("shut down");
    };
    quitSteps.hideTray = [&steps]() { steps << QStringLiteral("tray hidden"); };
    quitSteps.exit = [&steps](int code) { steps << QStringLiteral("exit %1").arg(code); };
    QuitPath quit(quitSteps, QuitPath::Timing{300ms});

    QElapsedTimer clock;
    clock.start();
    if (shutdown == u"fails")
        QTest::ignoreMessage(QtWarningMsg, "quitting: the shutdown failed: the proxy could not be restored");
    if (shutdown == u"hangs")
        QTest::ignoreMessage(QtWarningMsg, "quitting: the shutdown did not finish in time; ending anyway");
    if (held) {
        quit.runToEnd();
        QVERIFY(steps.contains(QStringLiteral("exit 0")));
    } else {
        quit.run();
        QTRY_VERIFY_WITH_TIMEOUT(steps.contains(QStringLiteral("exit 0")), 5000);
    }

    QStringList expected{QStringLiteral("shutdown")};
    if (shutdown == u"ok")
        expected << QStringLiteral("shut down");
    expected << QStringLiteral("tray hidden") << QStringLiteral("exit 0");
    QCOMPARE(steps, expected);
    // The limit is a coarse timer, which may fire up to 5 % early.
    QCOMPARE(clock.elapsed() >= 250, waitsForLimit);

    if (shutdown == u"hangs") {
        released = true;
        QTRY_VERIFY(steps.endsWith(QStringLiteral("shut down"))); // late, and nothing runs twice
        QCOMPARE(steps.count(QStringLiteral("exit 0")), 1);
    }
}

void TestWindowAndQuit::quitRunsOnce()
{
    int shutdowns = 0;
    int exits = 0;
    QuitPath::Steps steps;
    steps.shutdown = [&shutdowns]() -> QCoro::Task<void> {
        ++shutdowns;
        co_await QCoro::sleepFor(20ms);
    };
    steps.exit = [&exits](int) { ++exits; };
    QuitPath quit(steps);
    quit.run();
    quit.run();
    QTRY_COMPARE(exits, 1);
    quit.run();
    QTest::qWait(50);
    QCOMPARE(shutdowns, 1);
    QCOMPARE(exits, 1);
}

void TestWindowAndQuit::retries_data()
{
    QTest::addColumn<bool>("userClosed");
    QTest::addColumn<bool>("shownAgain");
    QTest::newRow("nothing happens in between") << false << true;
    QTest::newRow("the user closed the window") << true << false;
}

void TestWindowAndQuit::retries()
{
    QFETCH(bool, userClosed);
    QFETCH(bool, shownAgain);

    QWindow window;
    bool closed = false;
    bool finished = false;
    const QList<std::chrono::milliseconds> delays{30ms, 30ms, 30ms};
    auto showing = window_steps::showWithRetries(&window, delays, [&closed]() { return closed; });
    // A named lambda: the coroutine reads its captures after this statement, so a temporary one
    // would be gone by then.
    auto markFinished = [&finished](QCoro::Task<void> task) -> QCoro::Task<void> {
        co_await std::move(task);
        finished = true;
    };
    QCoro::Task<void> watching = markFinished(std::move(showing));
    QVERIFY(window.isVisible()); // at once, before the first delay

    // Something (the window manager, the user) takes the window away before the first retry.
    window.hide();
    closed = userClosed;
    QTRY_VERIFY(finished);
    QCOMPARE(window.isVisible(), shownAgain);
}

void TestWindowAndQuit::showRestores_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("closed to the tray") << false << true;
    QTest::newRow("minimised") << true << false;
    QTest::newRow("minimised, then closed to the tray") << true << true;
}

void TestWindowAndQuit::showRestores()
{
    QFETCH(bool, minimised);
    QFETCH(bool, hidden);

    QWindow window;
    window.show();
    if (minimised)
        window.setWindowStates(Qt::WindowMinimized);
    if (hidden)
        window.hide();
    window_steps::showAndFocus(&window);
    QVERIFY(window.isVisible());
    QVERIFY(!window.windowStates().testFlag(Qt::WindowMinimized));
}

QTEST_MAIN(TestWindowAndQuit)
#include "tst_window_and_quit.moc"
