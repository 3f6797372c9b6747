// The engine log screen's model: the colour rule, and refreshes that touch only the rows that
// changed, so a selection (a persistent index) survives them.
#include "core/core_controller.h"
#include "ui/log_model.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Both ends are included and the entries run oldest first. Each number gives its own text, so
// ranges overlap by exactly the numbers they share: lines(1, 200) and lines(2, 201) have 199
// entries in common. A range with from above to gives an empty list.
QStringList lines(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list.append(QStringLiteral("INFO[%1] line %1").arg(i));
    return list;
}

// Reads the rows through data() from top to bottom, as a view does. The result is therefore in
// display order, newest line first and the failure last, which is the reverse of the order the log
// is passed in.
QStringList shown(const LogModel &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.data(model.index(row), LogModel::TextRole).toString());
    return texts;
}

// What a refresh told the views, in order: "+first-last", "-first-last", "~first-last", "reset".
class Changes : public QObject
{
public:
    // Records from the moment it is built, so it has to be created after the first fill if that
    // fill is not to be counted. The row numbers are the ones in force when each signal fires,
    // which makes the order of the entries part of the result.
    explicit Changes(QAbstractItemModel *model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) {
                    seen.append(QStringLiteral("+%1-%2").arg(first).arg(last));
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) {
                    seen.append(QStringLiteral("-%1-%2").arg(first).arg(last));
                });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &a, const QModelIndex &b) {
                    seen.append(QStringLiteral("~%1-%2").arg(a.row()).arg(b.row()));
                });
        connect(model, &QAbstractItemModel::modelReset, this,
                [this]() { seen.append(QStringLiteral("reset")); });
    }
    // Compared as a whole list, so a needless signal fails a test just as a wrong or missing one
    // does.
    QStringList seen;
};

} // namespace

// Checks the model from the rules inwards: first the free functions ui::isErrorEntry() and
// ui::logShift() as tables, then what show() makes of them in signals, rows and the clipboard, and
// last the refreshes driven by a controller. Apart from that last test, the tests call show()
// themselves with a failure text and the log, so no timer is involved.
class TestLogModel : public QObject
{
    Q_OBJECT

private slots:
    // Upper-case ERROR or FATAL counts wherever it stands in the entry, while the engine's exit
    // text counts just at the very start. The near misses, such as lower-case "error" or the exit
    // text after "note: ", pin the edges of both rules.
    void colourRule_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("isError");
        QTest::newRow("ERROR") << "ERROR[0003] dial tcp: refused" << true;
        QTest::newRow("FATAL") << "FATAL[0000] decode config" << true;
        QTest::newRow("inside the line") << "router: some ERROR here" << true;
        QTest::newRow("lower case only") << "connection error: reset" << false;
        QTest::newRow("Error mixed case") << "Error: reset" << false;
        // The second line is plain INFO, so the opening words alone must make this entry an error.
        QTest::newRow("exit text") << "sing-box exited (1)\nINFO[0000] started" << true;
        QTest::newRow("exit text not at the start") << "note: sing-box exited (1)" << false;
        QTest::newRow("info") << "INFO[0000] sing-box started (0.01s)" << false;
        // A line about one connection carries its number and age after the level.
        QTest::newRow("connection's line")
            << "+0800 2026-01-01 10:00:00 ERROR [3218542914 1.5s] outbound/vless[proxy-vless]: i/o timeout"
            << true;
        QTest::newRow("connection's info line")
            << "+0800 2026-01-01 10:00:00 INFO [3218542914 0ms] inbound/mixed[mixed-in]: inbound connection"
            << false;
        QTest::newRow("empty") << "" << false;
    }
    // Checks the rule twice, by itself and through IsErrorRole. The entry goes in as an ordinary
    // log line with no failure set, so it is row 0 and its colour comes from its text.
    void colourRule()
    {
        QFETCH(QString, entry);
        QFETCH(bool, isError);
        QCOMPARE(ui::isErrorEntry(entry), isError);
        LogModel model;
        model.show(std::nullopt, {entry});
        QCOMPARE(model.data(model.index(0), LogModel::IsErrorRole).toBool(), isError);
    }

    // Dropped entries are counted from the front of the old list and appended ones from the end of
    // the new list. In each row the old size less dropped plus appended gives the new size, for
    // example 200 - 50 + 50 = 200.
    void shift_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<qsizetype>("dropped");
        QTest::addColumn<qsizetype>("appended");
        QTest::newRow("one appended") << lines(1, 3) << lines(1, 4) << qsizetype(0) << qsizetype(1);
        QTest::newRow("full: one in, one out")
            << lines(1, 200) << lines(2, 201) << qsizetype(1) << qsizetype(1);
        QTest::newRow("full: many in, as many out")
            << lines(1, 200) << lines(51, 250) << qsizetype(50) << qsizetype(50);
        QTest::newRow("unchanged") << lines(1, 3) << lines(1, 3) << qsizetype(0) << qsizetype(0);
        // The lists share nothing, so the whole old list is dropped and the whole new one
        // appended.
        QTest::newRow("emptied and refilled") << lines(1, 3) << lines(7, 8) << qsizetype(3) << qsizetype(2);
        QTest::newRow("emptied") << lines(1, 3) << QStringList() << qsizetype(3) << qsizetype(0);
        QTest::newRow("first lines") << QStringList() << lines(1, 2) << qsizetype(0) << qsizetype(2);
        // Repeated lines: the fewest dropped that still line up.
        QTest::newRow("repeats") << QStringList{"a", "a", "b"} << QStringList{"a", "b", "a"} << qsizetype(1)
                                 << qsizetype(1);
    }
    void shift()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(qsizetype, dropped);
        QFETCH(qsizetype, appended);
        const ui::LogShift s = ui::logShift(before, after);
        QCOMPARE(s.dropped, dropped);
        QCOMPARE(s.appended, appended);
    }

    // The expected changes follow from the layout: the newest line is row 0, the oldest is the
    // last log row, and the failure sits below them all. A line appended to the log is therefore
    // an insertion at the top.
    void refreshTouchesOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("errorBefore");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("errorAfter");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("changes");
        const QString none; // no last failure
        QTest::newRow("a line appended: only the new top row")
            << none << lines(1, 3) << none << lines(1, 4) << QStringList{"+0-0"};
        // The oldest of 200 lines is row 199. It is removed before the new one goes in, so the
        // removal still uses the old row number.
        QTest::newRow("full log: the oldest row goes, the new one comes")
            << none << lines(1, 200) << none << lines(2, 201) << QStringList{"-199-199", "+0-0"};
        // The failure is row 200, so the two oldest lines above it are rows 198 and 199. Removing
        // them moves the failure without a signal of its own.
        QTest::newRow("full log with a failure below: it stays")
            << "sing-box exited (1)" << lines(1, 200) << "sing-box exited (1)" << lines(3, 202)
            << QStringList{"-198-199", "+0-1"};
        QTest::newRow("nothing new: nothing touched")
            << "x" << lines(1, 5) << "x" << lines(1, 5) << QStringList{};
        // A text of two lines is still one entry, so one row is added, after rows 0 and 1.
        QTest::newRow("a failure appears at the bottom")
            << none << lines(1, 2) << "sing-box exited (1)\nline" << lines(1, 2) << QStringList{"+2-2"};
        QTest::newRow("the failure changes")
            << "a" << lines(1, 2) << "b" << lines(1, 2) << QStringList{"~2-2"};
        // The failure, row 3, goes first and then the three lines as one range. In the opposite
        // order the failure would be reported as row 0.
        QTest::newRow("a new connect clears both")
            << "old failure" << lines(1, 3) << none << QStringList() << QStringList{"-3-3", "-0-2"};
    }
    void refreshTouchesOnlyWhatChanged()
    {
        QFETCH(QString, errorBefore);
        QFETCH(QStringList, before);
        QFETCH(QString, errorAfter);
        QFETCH(QStringList, after);
        QFETCH(QStringList, changes);
        // The table holds plain strings, so an empty one stands for "no failure" and becomes
        // nullopt for show().
        const auto failure = [](const QString &text) {
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        LogModel model;
        // Attached before the first show(), so the filling of the empty model is checked as well.
        // It turns inconsistent signals and row counts into test failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.show(failure(errorBefore), before);
        // The user's selection: a line in the middle.
        const int selectedRow = int(before.size()) / 2;
        const QPersistentModelIndex selected = model.index(selectedRow);
        const QString selectedText = selected.data(LogModel::TextRole).toString();

        // Created after the first fill, so the list holds the second refresh alone.
        Changes seen(&model);
        model.show(failure(errorAfter), after);
        QCOMPARE(seen.seen, changes);

        // Builds the expected rows apart from the model: the log reversed, then the failure if
        // there is one.
        QStringList expected = after;
        std::reverse(expected.begin(), expected.end());
        if (!errorAfter.isEmpty())
            expected.append(errorAfter);
        QCOMPARE(shown(model), expected);
        QCOMPARE(model.count(), int(expected.size()));
        // A valid index must still show the text it was set on. An invalid one is accepted only
        // when that line has left the log, so a reset that loses a surviving selection fails here.
        if (selected.isValid())
            QCOMPARE(selected.data(LogModel::TextRole).toString(), selectedText);
        else
            QVERIFY(!after.contains(selectedText) || after.isEmpty());
    }

    // Copying uses the opposite order to the screen, oldest line first, and puts the failure on
    // top. An empty model gives an empty text, and copyToClipboard() then reports false.
    void copyOrder()
    {
        LogModel model;
        QCOMPARE(model.copyText(), QString());
        QVERIFY(!model.copyToClipboard());
        model.show(QStringLiteral("sing-box exited (1)\nERROR x"), lines(1, 200));
        const QStringList copied = model.copyText().split(QLatin1Char('\n'));
        // 201 entries, the failure first (two lines of it), then the log oldest first.
        QCOMPARE(copied.size(), 202);
        QCOMPARE(copied.first(), QStringLiteral("sing-box exited (1)"));
        // The failure's two lines take places 0 and 1, so the log starts at 2.
        QCOMPARE(copied.at(2), lines(1, 1).first());
        QCOMPARE(copied.last(), lines(200, 200).first());
        QVERIFY(model.copyToClipboard());
        QCOMPARE(QGuiApplication::clipboard()->text(), model.copyText());
    }

    // Shows that an inactive model leaves its rows alone however the core changes, and catches up
    // as soon as it is active again. The directory, core and model are declared in this order so
    // that each is destroyed before the ones it was given.
    void refreshesOnlyWhileActive()
    {
        QTemporaryDir dir;
        CoreController core([](std::optional<int>) -> QCoro::Task<void> { co_return; }, dir.path());
        LogModel model;
        model.setTiming({20ms});
        model.setCore(&core);
        core.setLastError(QStringLiteral("first"));

        model.setActive(true); // refreshes at once
        QCOMPARE(model.count(), 1);
        core.setLastError(QStringLiteral("second"));
        QTRY_COMPARE(model.data(model.index(0), LogModel::TextRole).toString(), QStringLiteral("second"));

        model.setActive(false);
        core.setLastError(QStringLiteral("third"));
        // That nothing happens cannot be polled for, so the test waits 100 ms, five times the 20
        // ms set above.
        QTest::qWait(100);
        QCOMPARE(model.data(model.index(0), LogModel::TextRole).toString(), QStringLiteral("second"));
        model.setActive(true);
        // A plain compare without retrying: setActive(true) must have refreshed before it
        // returned.
        QCOMPARE(model.data(model.index(0), LogModel::TextRole).toString(), QStringLiteral("third"));
    }
};

QTEST_MAIN(TestLogModel)
#include "tst_log_model.moc"
