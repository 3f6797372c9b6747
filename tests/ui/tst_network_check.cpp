// The home screen's network check with a check the test holds and answers itself.
#include "common/gate.h"

#include "core/core_controller.h"
#include "ui/network_check.h"

#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

using Phase = NetworkCheck::Phase;

// Drives NetworkCheck by hand through onStatus() and refresh(). A connected status starts a short
// delay, after which the check calls the checker set in setUpCheck(); that takes the next entry of
// m_answers and waits at m_gate. Closing the gate holds a check in mid-run, and m_asked tells
// whether one was started at all.
class TestNetworkCheck : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CoreController> m_core; // never connected: the test tells the check the status
    // Declared after m_core so that it is destroyed before the controller it was given.
    std::unique_ptr<NetworkCheck> m_check;
    Gate m_gate;
    // Both the number of checks begun and the place of the next answer. It goes up before the wait
    // at the gate, so a held check is already counted.
    int m_asked = 0;
    QStringList m_answers; // what each check finds, in order; "" for none

    // Needs m_core to exist, so init() calls it last.
    void setUpCheck()
    {
        m_check = std::make_unique<NetworkCheck>();
        // The delay between connecting and the first check, kept short for the tests but long
        // enough to act within it.
        m_check->setTiming({30ms});
        m_check->setChecker([this](CoreController *) -> QCoro::Task<std::optional<QString>> {
            // value() gives an empty string past the end of the list, so a check without a
            // prepared answer finds no address.
            const QString found = m_answers.value(m_asked++);
            QCoro::Task<void> waiting = m_gate.passed();
            co_await std::move(waiting);
            co_return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
        });
        m_check->setCore(m_core.get());
    }

private slots:
    void init()
    {
        m_core = std::make_unique<CoreController>([](std::optional<int>) -> QCoro::Task<void> { co_return; },
                                                  m_dir.path());
        m_asked = 0;
        m_answers.clear();
        m_gate.open();
        setUpCheck();
    }
    // Opens the gate before the check goes, as a test may end with it closed and a check held
    // there.
    void cleanup()
    {
        m_gate.open();
        m_check.reset();
    }

    // The delay counts as checking: the phase changes inside onStatus(), while m_asked is still 0.
    void checkingFromTheMomentConnected()
    {
        m_answers = {"203.0.113.7"};
        QCOMPARE(m_check->phase(), Phase::Off);
        m_check->onStatus(CoreStatus::connecting);
        QCOMPARE(m_check->phase(), Phase::Off);
        m_check->onStatus(CoreStatus::connected);
        // Before any check has run, it reads "checking", never "could not reach".
        QCOMPARE(m_check->phase(), Phase::Checking);
        QVERIFY(m_check->checking());
        QCOMPARE(m_asked, 0);
        QTRY_COMPARE(m_check->phase(), Phase::Found);
        QCOMPARE(m_check->address(), QStringLiteral("203.0.113.7"));
        QCOMPARE(m_asked, 1);
    }

    // A check that finds nothing ends as Unreachable with an empty address, and refresh() can then
    // try again, without the delay.
    void noAddressThenRefresh()
    {
        m_answers = {"", "198.51.100.1"};
        m_check->onStatus(CoreStatus::connected);
        QTRY_COMPARE(m_check->phase(), Phase::Unreachable);
        QCOMPARE(m_check->address(), QString());

        // With the gate closed, the first refresh() is certain to be still running when the second
        // one comes.
        m_gate.close();
        m_check->refresh();
        QCOMPARE(m_check->phase(), Phase::Checking);
        m_check->refresh(); // while a check runs: nothing more
        // One check from connecting and one from the first refresh(); the second refresh() added
        // none.
        QCOMPARE(m_asked, 2);
        m_gate.open();
        QTRY_COMPARE(m_check->phase(), Phase::Found);
        QCOMPARE(m_check->address(), QStringLiteral("198.51.100.1"));
    }

    // The phase is already Checking during the delay, so refresh() neither starts a check early
    // nor adds one: the total stays at one.
    void refreshDuringTheDelayDoesNothing()
    {
        m_answers = {"192.0.2.1"};
        m_check->onStatus(CoreStatus::connected);
        m_check->refresh();
        QCOMPARE(m_asked, 0);
        QTRY_COMPARE(m_check->phase(), Phase::Found);
        QCOMPARE(m_asked, 1);
    }

    void endedDuringTheDelay()
    {
        m_check->onStatus(CoreStatus::connected);
        m_check->onStatus(CoreStatus::disconnected);
        // Well over twice the 30 ms delay, so a check that had not been called off would have
        // shown up by now.
        QTest::qWait(80);
        QCOMPARE(m_asked, 0);
        QCOMPARE(m_check->phase(), Phase::Off);
        m_check->refresh(); // not connected: nothing
        QCOMPARE(m_asked, 0);
    }

    // The first check takes the first answer and the second check the second. Opening the gate
    // releases both, and the address shown must be that of the connection still up.
    void earlierConnectionsAnswerIsDropped()
    {
        m_answers = {"203.0.113.1", "203.0.113.2"};
        m_gate.close();
        m_check->onStatus(CoreStatus::connected);
        QTRY_COMPARE(m_asked, 1); // the first connection's check runs, held

        // That connection ends and a new one comes up before the answer.
        m_check->onStatus(CoreStatus::error);
        QCOMPARE(m_check->phase(), Phase::Off);
        m_check->onStatus(CoreStatus::connected);
        QCOMPARE(m_check->phase(), Phase::Checking);
        QTRY_COMPARE(m_asked, 2); // the new connection's own check, not held back by the old one
        m_gate.open();
        QTRY_COMPARE(m_check->phase(), Phase::Found);
        QCOMPARE(m_check->address(), QStringLiteral("203.0.113.2"));
    }

    void addressClearedWhenANewConnectionStarts()
    {
        m_answers = {"203.0.113.9"};
        m_check->onStatus(CoreStatus::connected);
        QTRY_COMPARE(m_check->phase(), Phase::Found);
        m_check->onStatus(CoreStatus::disconnected);
        QCOMPARE(m_check->address(), QString());
        // Holds the new check, so the empty address seen below cannot be hidden by a quick answer.
        m_gate.close();
        m_check->onStatus(CoreStatus::connecting);
        m_check->onStatus(CoreStatus::connected);
        QCOMPARE(m_check->phase(), Phase::Checking);
        QCOMPARE(m_check->address(), QString());
    }
};

// Nothing is drawn here; an event loop for the timers and coroutines is enough.
QTEST_GUILESS_MAIN(TestNetworkCheck)
#include "tst_network_check.moc"
