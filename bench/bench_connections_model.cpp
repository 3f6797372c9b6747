// One refresh of the connections screen with 10,000 live connections, in the real window: the
// app's connections page over a real application state, connected to the engine stand-in
// (FAKE_ENGINE_SYNTHETIC_CONNECTIONS), its list showing the rows through the real delegate. The
// page's own model is fed the stand-in's answers, reordered at random as sing-box lists them (it
// walks a Go map, whose order changes from one answer to the next). Timed for each refresh: the
// model taking the answer, the work the page defers to it (Qt.callLater) and the list brought up to
// date (its rows made or updated and laid out: the polish before a frame); the frame's drawing is
// not counted, it is left to finish between refreshes. Cases:
//   steady      the same connections with moved counts (the screen does this every second);
//   query       the same with a search that shows a part of them;
//   first load  the same into an empty list (the screen opened, or a new connection);
//   request     the whole refresh of the model's own poll, the stand-in answering (wall clock only).
// Processor time on nanosecond clocks, this thread's (CLOCK_THREAD_CPUTIME_ID) and the process's
// (CLOCK_PROCESS_CPUTIME_ID: the render thread and Qt's others included), and the wall clock;
// printed as median and p10–p90, with the load average before and after.
// Goals (the main thread's processor time, medians): steady ≤ 2 ms, first load ≤ 5 ms.
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_connections_model [steady runs]
// Without a display it runs on the offscreen platform.
#include "app/shell_fixture.h"
#include "bench_figures.h"
#include "core/connections_reader.h"
#include "core/controller_fixture.h"

#include "ui/connections_model.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

using test_support::run;

namespace {

constexpr int kConnections = 10000;

qint64 nanos(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One figure per run on each clock.
struct Runs
{
    std::vector<qint64> thread, process, wall;
    std::vector<qint64> model; // of the thread's time, the model's apply (with the view's answers
                               // to its signals)

    void time(const std::function<void()> &work)
    {
        QElapsedTimer clock;
        const qint64 thread0 = nanos(CLOCK_THREAD_CPUTIME_ID);
        const qint64 process0 = nanos(CLOCK_PROCESS_CPUTIME_ID);
        clock.start();
        work();
        thread.push_back(nanos(CLOCK_THREAD_CPUTIME_ID) - thread0);
        process.push_back(nanos(CLOCK_PROCESS_CPUTIME_ID) - process0);
        wall.push_back(clock.nsecsElapsed());
    }
};

// The value below which `share` of the runs lie, in milliseconds.
double quantile(std::vector<qint64> values, double share)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(share * double(values.size())));
    return double(values[at]) / 1e6;
}

QString spread(const std::vector<qint64> &values)
{
    return QStringLiteral("%1 (%2–%3)")
        .arg(quantile(values, 0.5), 0, 'f', 2)
        .arg(quantile(values, 0.1), 0, 'f', 2)
        .arg(quantile(values, 0.9), 0, 'f', 2);
}

// Prints one case; true when its goal, if any, is met.
bool report(const char *what, const Runs &runs, double goalMs)
{
    const double median = quantile(runs.thread, 0.5);
    const bool met = goalMs <= 0 || median <= goalMs;
    std::printf("%-11s thread %-20s process %-20s wall %-20s ms, %zu runs", what,
                qPrintable(spread(runs.thread)), qPrintable(spread(runs.process)),
                qPrintable(spread(runs.wall)), runs.thread.size());
    if (!runs.model.empty())
        std::printf("; apply %.2f", quantile(runs.model, 0.5));
    if (goalMs > 0)
        std::printf("; goal ≤ %.0f ms: %s", goalMs, met ? "met" : "NOT met");
    std::printf("\n");
    std::fflush(stdout);
    return met;
}

// The answer with its connections in another order, with the room after it the reader wants (as
// the controller's own request leaves it).
QByteArray reordered(const QByteArray &answer, quint32 seed)
{
    QJsonObject root = QJsonDocument::fromJson(answer).object();
    QJsonArray list = root.value(QStringLiteral("connections")).toArray();
    std::vector<QJsonValue> items(list.begin(), list.end());
    std::shuffle(items.begin(), items.end(), std::mt19937(seed));
    QJsonArray shuffled;
    for (const QJsonValue &item : items)
        shuffled.append(item);
    root.insert(QStringLiteral("connections"), shuffled);
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Compact);
    QByteArray padded;
    padded.reserve(text.size() + kConnectionsPadding);
    padded.append(text);
    return padded;
}

// Lets the window draw what the last refresh changed, so that no drawing falls into the next one.
void drawn(QQuickWindow *window)
{
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->requestUpdate();
    swapped.wait(1000);
    QTest::qWait(5);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    qputenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", QByteArray::number(kConnections));
    QGuiApplication app(argc, argv);
    const int steadyRuns = argc > 1 ? std::max(5, QByteArray(argv[1]).toInt()) : 100;

    ShellFixture f;
    f.system.elevated = true; // "Whole PC": no system proxy to touch
    f.coreExe = stand_ins::engine(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    if (!f.start(QStringLiteral("en"), {QStringLiteral("https://api.example.test")}) || !f.showTabs()) {
        std::fprintf(stderr, "the window did not start\n");
        return 1;
    }
    try {
        run(f.state->core()->connect(controller_fixture::testProfile(), false, true));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "could not connect: %s\n", e.what());
        return 1;
    }
    f.app()->go(1);
    const bool shown = QTest::qWaitFor([&f] {
        QQuickItem *page = f.find(QStringLiteral("connectionsPage"));
        return page && page->property("active").toBool() && f.find(QStringLiteral("connectionsList"));
    });
    QQuickItem *page = f.find(QStringLiteral("connectionsPage"));
    auto *model = page ? page->findChild<ConnectionsModel *>(QStringLiteral("connectionsModel")) : nullptr;
    QQuickItem *list = f.find(QStringLiteral("connectionsList"));
    if (!shown || !model || !list) {
        std::fprintf(stderr, "the connections page did not show its list\n");
        return 1;
    }
    // The page polls by itself once a second: from here on only the benchmark refreshes it.
    model->setTiming({std::chrono::hours(1)});
    if (!QTest::qWaitFor([model] { return model->count() == kConnections; }, 20000)) {
        std::fprintf(stderr, "the page did not load the connections\n");
        return 1;
    }

    QList<QByteArray> answers; // the same connections, counts moving on
    for (int i = 0; i < 6; ++i) {
        const std::optional<QByteArray> answer = run(f.state->core()->connectionsAnswer());
        if (!answer) {
            std::fprintf(stderr, "the stand-in did not answer\n");
            return 1;
        }
        answers.append(reordered(*answer, quint32(i + 1)));
    }

    // What one refresh does on the main thread before the frame is drawn.
    Runs *timed = nullptr; // the runs that take the apply's own share
    const auto refresh = [model, list, &timed](const std::optional<QByteArray> &answer) {
        const qint64 start = nanos(CLOCK_THREAD_CPUTIME_ID);
        model->apply(answer);
        if (timed)
            timed->model.push_back(nanos(CLOCK_THREAD_CPUTIME_ID) - start);
        list->ensurePolished();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); // Qt.callLater
        list->ensurePolished();
    };
    QQuickWindow *window = f.window();
    const QString loadBefore = bench::loadAverage();
    std::printf("platform %s, window %d × %d, %lld rows shown, answer %lld bytes, load before %s\n",
                qPrintable(QGuiApplication::platformName()), window->width(), window->height(),
                qlonglong(model->count()), qlonglong(answers.constFirst().size()), qPrintable(loadBefore));
    std::printf("median (p10–p90) in ms per refresh of %d connections\n", kConnections);

    bool met = true;
    refresh(answers.at(0));
    drawn(window);
    Runs steady;
    for (int i = 0; i < steadyRuns; ++i) {
        timed = &steady;
        steady.time([&] { refresh(answers.at(1 + i % (answers.size() - 1))); });
        timed = nullptr;
        drawn(window);
    }
    if (model->count() != kConnections || list->property("count").toInt() != kConnections) {
        std::fprintf(stderr, "the list shows %d rows\n", list->property("count").toInt());
        return 1;
    }
    met &= report("steady", steady, 2);

    QQuickItem *search = f.find(QStringLiteral("connectionsSearch"));
    search->setProperty("text", QStringLiteral("video.example.com"));
    drawn(window);
    Runs filtered;
    for (int i = 0; i < steadyRuns / 2; ++i) {
        timed = &filtered;
        filtered.time([&] { refresh(answers.at(1 + i % (answers.size() - 1))); });
        timed = nullptr;
        drawn(window);
    }
    const int filteredCount = model->count();
    search->setProperty("text", QString());
    report("query", filtered, 0);

    Runs first;
    for (int i = 0; i < std::max(5, steadyRuns / 5); ++i) {
        refresh(std::nullopt);
        drawn(window);
        timed = &first;
        first.time([&] { refresh(answers.at(i % answers.size())); });
        timed = nullptr;
        drawn(window);
    }
    met &= report("first load", first, 5);
    int made = 0; // the delegates the list holds
    for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems())
        made += row->property("index").toInt() >= 0 && row->property("index").isValid();

    // The model's own poll: request, answer, refresh (the stand-in builds its answer meanwhile).
    QSignalSpy loaded(model, &ConnectionsModel::loaded);
    Runs requested;
    for (int i = 0; i < 10; ++i) {
        requested.time([&] {
            model->refresh();
            loaded.wait(10000);
        });
        drawn(window);
    }
    report("request", requested, 0);

    std::printf(
        "rows made by the list %d; query shows %d rows; load after %s (the machine is shared: compare "
        "medians, not single runs)\n",
        made, filteredCount, qPrintable(bench::loadAverage()));
    run(f.state->core()->disconnect());
    return met ? 0 : 2;
}
