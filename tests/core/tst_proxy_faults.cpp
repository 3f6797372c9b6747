// Faults at every point of connect and disconnect, with the real engine and `reg` stand-ins: stop
// there (a denied command, the client ending, the engine ending, a second disconnect), run the
// next start's repair, and the registry must be exactly as it was before the first connect, with
// no snapshot and no record left.
#include "common/run_task.h"
#include "controller_fixture.h"
#include "windows/fake_windows.h"

#include "core/core_controller.h"
#include "core/core_exception.h"
#include "core/engine_paths.h"

#include <QCoro/QCoroTimer>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>

#include <unistd.h>

using controller_fixture::engine;
using controller_fixture::fastTiming;
using controller_fixture::testProfile;
using test_support::run;
using test_support::start;
using test_support::Started;

namespace {

// The user's own settings: a proxy of their own, switched off, and no exceptions list (so a
// restore has to delete the one the client wrote) ...
const QByteArray kBeforeOff =
    R"({"ProxyEnable":{"data":0,"type":"REG_DWORD"},"ProxyServer":{"data":"10.0.0.9:3128","type":"REG_SZ"}})";
// ... or switched on, with exceptions of their own (so a restore has to put both back).
const QByteArray kBeforeOn =
    R"({"ProxyEnable":{"data":1,"type":"REG_DWORD"},"ProxyOverride":{"data":"*.corp","type":"REG_SZ"},)"
    R"("ProxyServer":{"data":"10.0.0.9:3128","type":"REG_SZ"}})";

const char *const kRegSwitches[] = {"TARN_FAKE_REG_DENY_QUERY", "TARN_FAKE_REG_DENY_ADD",
                                    "TARN_FAKE_REG_DENY_DELETE", "TARN_FAKE_REG_HOLD_AT",
                                    "TARN_FAKE_REG_DELAY_MS"};

// Where the run stops. A reg point names the command that is held (or denied) there.
enum class Point {
    afterSnapshot, // connect: snapshot written, nothing added
    afterServer,   // connect: ProxyServer added
    afterOverride, // connect: ProxyOverride added too
    recordWrite,   // connect: the port is being recorded
    connected,     // connect: all three added
    restoreStart,  // disconnect: the restore has read the registry, written nothing
    restoreEnable, // disconnect: exceptions put back
    restoreServer, // disconnect: exceptions and switch put back, server not yet
    killWait,      // disconnect: proxy restored, the engine being killed
};

enum class Action { deny, clientEnds, engineEnds, disconnect };

struct PointInfo
{
    const char *name;
    bool duringDisconnect;
    const char *verb; // the held or denied reg command, empty for the other points
    const char *value;
};

PointInfo info(Point point)
{
    switch (point) {
    case Point::afterSnapshot:
        return {"after the snapshot", false, "add", "ProxyServer"};
    case Point::afterServer:
        return {"after adding ProxyServer", false, "add", "ProxyOverride"};
    case Point::afterOverride:
        return {"after adding ProxyOverride", false, "add", "ProxyEnable"};
    case Point::recordWrite:
        return {"during the record write", false, "", ""};
    case Point::connected:
        return {"after adding ProxyEnable", false, "", ""};
    case Point::restoreStart:
        return {"restore, before its first write", true, "delete", "ProxyOverride"};
    case Point::restoreEnable:
        return {"restore, after ProxyOverride", true, "add", "ProxyEnable"};
    case Point::restoreServer:
        return {"restore, after ProxyEnable", true, "add", "ProxyServer"};
    case Point::killWait:
        return {"during the kill wait", true, "", ""};
    }
    return {};
}

const char *name(Action action)
{
    switch (action) {
    case Action::deny:
        return "denied";
    case Action::clientEnds:
        return "client ends";
    case Action::engineEnds:
        return "engine ends";
    case Action::disconnect:
        return "second disconnect";
    }
    return "";
}

// What a client that ends at once leaves behind.
struct Persistent
{
    QByteArray registry;
    std::optional<QByteArray> snapshot;
    std::optional<int> record;
};

} // namespace

Q_DECLARE_METATYPE(Point)
Q_DECLARE_METATYPE(Action)

class TestProxyFaults : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> m_tmp;
    std::unique_ptr<CoreController> m_core;
    std::optional<int> m_record;    // what the preferences hold
    std::optional<int> m_recording; // a record write under way
    bool m_holdRecord = false;
    bool m_failRecord = false;
    std::function<void(std::optional<int>)> m_onRecord; // a test's hook into each record write
    int m_recordsRefused = 0;
    QByteArray m_before = kBeforeOff; // the user's settings before the first connect
    QList<std::shared_ptr<Started>> m_started;

    QString path(const QString &name) const { return m_tmp->filePath(name); }
    QString dataDir() const { return path(QStringLiteral("AppData/TarnVPN")); }
    QString snapshotPath() const { return QDir(dataDir()).filePath(QStringLiteral("proxy-before.json")); }
    QString holdMarker() const { return path(QStringLiteral("held")); }

    CoreController::ProxyPortCallback record()
    {
        return [this](std::optional<int> port) -> QCoro::Task<void> {
            m_recording = port;
            if (m_onRecord)
                m_onRecord(port);
            while (m_holdRecord)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            m_recording.reset();
            if (m_failRecord) {
                ++m_recordsRefused;
                throw std::runtime_error("preferences cannot be written");
            }
            m_record = port;
        };
    }

    CoreController &make()
    {
        CoreController::Options options;
        options.coreExe = engine();
        options.timing = fastTiming();
        m_core = std::make_unique<CoreController>(record(), dataDir(), options);
        return *m_core;
    }

    static QByteArray readFile(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void writeFile(const QString &file, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Key order and spacing aside.
    QString registry() const
    {
        const QByteArray bytes = readFile(path(QStringLiteral("registry.json")));
        return QString::fromStdString(nlohmann::json::parse(bytes.toStdString(), nullptr, false).dump());
    }

    QString before() const
    {
        return QString::fromStdString(nlohmann::json::parse(m_before.toStdString()).dump());
    }

    QStringList refusals() const
    {
        return QString::fromUtf8(readFile(path(QStringLiteral("refusals")))).split(u'\n', Qt::SkipEmptyParts);
    }

    Persistent persistent() const
    {
        Persistent state{readFile(path(QStringLiteral("registry.json"))), std::nullopt,
                         m_recording ? m_recording : m_record};
        if (QFileInfo(snapshotPath()).isFile())
            state.snapshot = readFile(snapshotPath());
        return state;
    }

    void putBack(const Persistent &state)
    {
        writeFile(path(QStringLiteral("registry.json")), state.registry);
        QFile::remove(snapshotPath());
        if (state.snapshot)
            writeFile(snapshotPath(), *state.snapshot);
        m_record = state.record;
    }

    void waitForAll()
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(m_started.cbegin(), m_started.cend(), [](const auto &s) { return s->done; }), 20000);
    }

    // The user quits; then the next start repairs, and everything must be as before.
    void quitAndRestart(const std::optional<Persistent> &crashed)
    {
        waitForAll();
        if (m_core) {
            m_holdRecord = m_failRecord = false;
            try {
                run(m_core->disconnect());
            } catch (...) {
            }
            m_core.reset();
        }
        for (const char *name : kRegSwitches)
            qunsetenv(name);
        if (crashed)
            putBack(*crashed);

        const std::optional<int> left = run(CoreController::repairSystemProxy(m_record, record()));
        QCOMPARE(left, std::nullopt);
        QCOMPARE(registry(), before());
        QVERIFY2(!QFileInfo::exists(snapshotPath()), readFile(snapshotPath()).constData());
        QCOMPARE(m_record, std::nullopt);
    }

    // The local proxy port in the configuration the controller last wrote.
    int mixedPortOf(const CoreController &core) const
    {
        const QByteArray text = readFile(QDir(core.dataDir()).filePath(QStringLiteral("config.json")));
        return nlohmann::json::parse(text.toStdString()).at("inbounds").at(0).at("listen_port").get<int>();
    }

    // Makes the snapshot impossible to delete (or possible again). Root ignores folder rights, so
    // it gets the immutable flag instead.
    bool pinSnapshot(bool pinned) const
    {
        if (::geteuid() == 0) {
            return QProcess::execute(
                       QStringLiteral("chattr"),
                       {pinned ? QStringLiteral("+i") : QStringLiteral("-i"), snapshotPath()}) == 0;
        }
        return QFile::setPermissions(dataDir(), pinned
                                                    ? QFile::ReadOwner | QFile::ExeOwner
                                                    : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    std::optional<CoreException> connectNow()
    {
        try {
            run(m_core->connect(testProfile(), false, false));
        } catch (const CoreException &e) {
            return e;
        }
        return std::nullopt;
    }

private slots:
    void initTestCase() { fake_windows::putFirstOnPath(); }

    void init()
    {
        m_tmp.emplace();
        qputenv("APPDATA", path(QStringLiteral("AppData")).toLocal8Bit());
        engine_paths::useDataDirectory({});
        qputenv("TARN_FAKE_REGISTRY", path(QStringLiteral("registry.json")).toLocal8Bit());
        qputenv("TARN_FAKE_REG_HOLD_FILE", holdMarker().toLocal8Bit());
        qputenv("TARN_FAKE_REG_REFUSALS", path(QStringLiteral("refusals")).toLocal8Bit());
        for (const char *name : kRegSwitches)
            qunsetenv(name);
        m_before = kBeforeOff;
        m_recordsRefused = 0;
        writeFile(path(QStringLiteral("registry.json")), m_before);
        m_record.reset();
        m_recording.reset();
        m_holdRecord = m_failRecord = false;
        m_onRecord = {};
        m_started.clear();
    }

    void cleanup()
    {
        QFile::remove(holdMarker());
        m_holdRecord = false;
        waitForAll();
        m_core.reset();
        if (QFileInfo(snapshotPath()).isFile())
            pinSnapshot(false); // a failed row must not leave a folder nobody can remove
        for (const char *name : controller_fixture::kEngineSwitches)
            qunsetenv(name);
    }

    void faults_data()
    {
        QTest::addColumn<Point>("point");
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("userProxyOn");
        // Every other row starts from a user whose own proxy is switched on.
        int rows = 0;
        const auto row = [&rows](Point point, Action action) {
            const bool on = rows++ % 2 == 1;
            QTest::addRow("%s, %s%s", info(point).name, name(action), on ? ", user's proxy on" : "")
                << point << action << on;
        };
        for (const Point point :
             {Point::afterSnapshot, Point::afterServer, Point::afterOverride, Point::recordWrite}) {
            for (const Action action :
                 {Action::deny, Action::clientEnds, Action::engineEnds, Action::disconnect})
                row(point, action);
        }
        row(Point::connected, Action::clientEnds);
        row(Point::connected, Action::engineEnds);
        for (const Point point : {Point::restoreStart, Point::restoreEnable, Point::restoreServer}) {
            for (const Action action : {Action::deny, Action::clientEnds, Action::disconnect})
                row(point, action);
        }
        row(Point::killWait, Action::clientEnds);
        row(Point::killWait, Action::disconnect);
    }

    void faults()
    {
        QFETCH(Point, point);
        QFETCH(Action, action);
        QFETCH(bool, userProxyOn);
        PointInfo where = info(point);
        // With exceptions of the user's own, the restore writes them back instead of deleting ours.
        if (point == Point::restoreStart && userProxyOn)
            where.verb = "add";
        m_before = userProxyOn ? kBeforeOn : kBeforeOff;
        writeFile(path(QStringLiteral("registry.json")), m_before);
        CoreController &core = make();
        if (where.duringDisconnect)
            QVERIFY(!connectNow());

        const QByteArray regPoint = QByteArray(where.verb) + ':' + where.value;
        const bool atReg = *where.verb != '\0';
        if (action == Action::deny) {
            if (point == Point::recordWrite)
                m_failRecord = true;
            else
                qputenv(("TARN_FAKE_REG_DENY_" + QByteArray(where.verb).toUpper()).constData(), where.value);
        } else if (atReg) {
            qputenv("TARN_FAKE_REG_HOLD_AT", regPoint);
        } else if (point == Point::recordWrite) {
            m_holdRecord = true;
        }

        // What happens once the run stands at the point.
        std::optional<Persistent> crashed;
        bool engineKilled = false;
        const auto act = [&]() {
            switch (action) {
            case Action::clientEnds:
                crashed = persistent();
                break;
            case Action::engineEnds:
                if (auto *process = core.findChild<QProcess *>()) {
                    process->kill();
                    engineKilled = true;
                }
                break;
            case Action::disconnect:
                m_started.append(start(core.disconnect()));
                break;
            case Action::deny:
                break;
            }
        };
        QMetaObject::Connection atKill;
        if (point == Point::killWait) {
            // Runs before the controller's own wait for the exit resumes.
            atKill = QObject::connect(core.findChild<QProcess *>(), &QProcess::finished, &core, act);
        }

        m_started.prepend(
            start(where.duringDisconnect ? core.disconnect() : core.connect(testProfile(), false, false)));
        const std::shared_ptr<Started> operation = m_started.first();
        if (action != Action::deny && point != Point::killWait) {
            if (point == Point::connected) {
                QTRY_VERIFY_WITH_TIMEOUT(operation->done, 10000);
                QCOMPARE(core.status(), CoreStatus::connected);
            } else if (atReg) {
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(holdMarker()) || operation->done, 10000);
                QVERIFY2(QFile::exists(holdMarker()), "the run never reached the point");
                qunsetenv("TARN_FAKE_REG_HOLD_AT");
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(m_recording || operation->done, 10000);
                QVERIFY2(m_recording, "the run never reached the point");
            }
            act();
            if (action == Action::engineEnds && point == Point::connected)
                QTRY_COMPARE(core.status(), CoreStatus::error);
            else if (action == Action::engineEnds)
                QTest::qWait(50); // the exit is seen while the run still stands there
            QFile::remove(holdMarker());
            m_holdRecord = false;
        }
        waitForAll();
        QObject::disconnect(atKill);
        // The fault struck where it was meant to: a row whose fault missed proves nothing.
        if (action == Action::deny && point == Point::recordWrite)
            QVERIFY(m_recordsRefused > 0);
        else if (action == Action::deny)
            QVERIFY2(refusals().contains(QString::fromLatin1(regPoint)), qPrintable(refusals().join(u' ')));
        else
            QVERIFY(refusals().isEmpty());
        if (action == Action::engineEnds)
            QVERIFY(engineKilled);
        if (action == Action::clientEnds)
            QVERIFY(crashed);
        if (point == Point::killWait)
            QVERIFY(action == Action::clientEnds ? bool(crashed) : m_started.size() == 2);
        // A connection that ended by itself or by a disconnect leaves nothing for a repair to do.
        if (action == Action::engineEnds || action == Action::disconnect) {
            QTRY_VERIFY(core.status() == CoreStatus::disconnected || core.status() == CoreStatus::error);
            QCOMPARE(registry(), before());
            QVERIFY(!QFileInfo::exists(snapshotPath()));
            QCOMPARE(m_record, std::nullopt);
        }

        quitAndRestart(crashed);
    }

    // A restore fails at disconnect; the reconnect that follows must not take the proxy it left
    // for someone else's, whether the restore still fails, works and the new proxy then fails,
    // or the client ends between recording the new port and setting it.
    void restoreFailsThenReconnect_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("restore still denied") << "still denied";
        QTest::newRow("restored, new proxy denied") << "new proxy denied";
        QTest::newRow("restored, client ends before setting the new proxy") << "client ends";
    }
    void restoreFailsThenReconnect()
    {
        QFETCH(QString, then);
        CoreController &core = make();
        QVERIFY(!connectNow());
        const std::optional<int> first = m_record;
        QVERIFY(first);

        qputenv("TARN_FAKE_REG_DENY_ADD", "ProxyServer");
        QVERIFY_THROWS_EXCEPTION(std::exception, run(core.disconnect()));
        QCOMPARE(m_record, first);
        QVERIFY(QFileInfo::exists(snapshotPath()));
        const QString left = registry();
        QVERIFY(left.contains(QStringLiteral("127.0.0.1:%1").arg(*first)));

        std::optional<Persistent> crashed;
        if (then != u"still denied") {
            qunsetenv("TARN_FAKE_REG_DENY_ADD");
            m_onRecord = [&](std::optional<int> port) {
                if (!port || port == first)
                    return;
                if (then == u"new proxy denied")
                    qputenv("TARN_FAKE_REG_DENY_ADD", "ProxyOverride");
                else if (!crashed)
                    crashed = persistent();
            };
        }
        const auto failure = connectNow();
        if (then == u"still denied") {
            QVERIFY(failure);
            QCOMPARE(failure->code(), QStringLiteral("needs_admin"));
            QCOMPARE(failure->detail(), QStringLiteral("127.0.0.1:%1").arg(*first));
            QCOMPARE(registry(), left); // nothing was touched
            QCOMPARE(m_record, first);
            QVERIFY(!core.findChild<QProcess *>());
        } else if (then == u"new proxy denied") {
            QVERIFY(failure);
            QVERIFY(failure->detail() != QStringLiteral("127.0.0.1:%1").arg(*first));
        } else {
            QVERIFY(!failure);
            QVERIFY(crashed);
            QCOMPARE(crashed->record, std::optional<int>(mixedPortOf(core)));
        }
        quitAndRestart(crashed);
    }

    // With a slow reg, a second disconnect returns only once the first has finished, and a
    // reconnect right after it sets the new proxy over the user's own settings, not over ours.
    void reconnectAfterSecondDisconnect()
    {
        CoreController &core = make();
        QVERIFY(!connectNow());
        qputenv("TARN_FAKE_REG_DELAY_MS", "60");
        const auto first = start(core.disconnect());
        QTest::qWait(30);
        QVERIFY(!first->done);
        run(core.disconnect());
        QVERIFY(first->done);
        QVERIFY(!first->error);
        QCOMPARE(registry(), before());

        QVERIFY(!connectNow());
        QCOMPARE(core.status(), CoreStatus::connected);
        QVERIFY(registry().contains(QStringLiteral("127.0.0.1:%1").arg(*m_record)));
        const auto snapshot = nlohmann::json::parse(readFile(snapshotPath()).toStdString());
        QCOMPARE(QString::fromStdString(snapshot.value("ProxyServer", std::string())),
                 QStringLiteral("10.0.0.9:3128"));
        quitAndRestart(std::nullopt);
    }

    // The user's settings are listed once, while the engine starts (before its port is recorded,
    // which waits for the engine to answer); once it is ready only the three writes are left.
    void settingsListedWhileEngineStarts()
    {
        const QString log = path(QStringLiteral("reg-calls"));
        qputenv("TARN_FAKE_REG_LOG", log.toLocal8Bit());
        qputenv("FAKE_ENGINE_API", "150");
        const auto calls = [&log]() {
            return QString::fromUtf8(readFile(log)).split(u'\n', Qt::SkipEmptyParts);
        };
        QStringList atRecord;
        m_onRecord = [&](std::optional<int> port) {
            if (port)
                atRecord = calls();
        };
        CoreController &core = make();
        const auto failure = connectNow();
        qunsetenv("FAKE_ENGINE_API");
        qunsetenv("TARN_FAKE_REG_LOG");
        QVERIFY(!failure);
        QCOMPARE(core.status(), CoreStatus::connected);

        const QString key =
            QStringLiteral(R"("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings")");
        const QString listing = QStringLiteral(R"(["query",%1])").arg(key);
        QCOMPARE(atRecord, QStringList{listing});
        const QStringList all = calls();
        QCOMPARE(all.size(), 4);
        QCOMPARE(all.first(), listing);
        for (const QString &call : all.mid(1))
            QVERIFY2(call.startsWith(QStringLiteral(R"(["add",%1,"/v",)").arg(key)), qPrintable(call));
        quitAndRestart(std::nullopt);
    }

    // A connect stopped while the settings are still being listed leaves the listing to end on
    // its own, with the controller gone: nothing crashes, and nothing is written.
    void listingLeftRunning()
    {
        const QString log = path(QStringLiteral("reg-calls"));
        qputenv("TARN_FAKE_REG_LOG", log.toLocal8Bit());
        qputenv("TARN_FAKE_REG_DELAY_MS", "300");
        qputenv("FAKE_ENGINE_API", "never");
        CoreController &core = make();
        const auto connecting = start(core.connect(testProfile(), false, false));
        m_started.append(connecting);
        QTRY_VERIFY(QFile::exists(log)); // the listing has begun
        run(core.disconnect());
        QTRY_VERIFY(connecting->done);
        QVERIFY(!connecting->error);
        m_core.reset();
        QTest::qWait(500);
        qunsetenv("TARN_FAKE_REG_LOG");
        QCOMPARE(QString::fromUtf8(readFile(log)).count(u'\n'), 1);
        QCOMPARE(registry(), before());
        QVERIFY(!QFileInfo::exists(snapshotPath()));
        QCOMPARE(m_record, std::nullopt);
    }

    // Settings that cannot be read are not guessed: the connect fails as when the proxy cannot be
    // set, nothing is written, and no snapshot is left.
    void unreadableSettingsFailTheConnect()
    {
        qputenv("TARN_FAKE_REG_DENY_QUERY", "*");
        CoreController &core = make();
        const auto failure = connectNow();
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("needs_admin"));
        QVERIFY(refusals().contains(QStringLiteral("query:*")));
        QCOMPARE(core.status(), CoreStatus::disconnected);
        QCOMPARE(registry(), before());
        QVERIFY(!QFileInfo::exists(snapshotPath()));
        quitAndRestart(std::nullopt);
    }

    // A snapshot that is put back but cannot be deleted afterwards (held open by a scanner, made
    // immutable) fails the restore and keeps the record; it never wins over the settings the user
    // makes afterwards.
    void undeletableSnapshotNeverWins()
    {
        CoreController &core = make();
        QVERIFY(!connectNow());
        const std::optional<int> port = m_record;
        QVERIFY(port);
        if (!pinSnapshot(true))
            QSKIP("this system cannot make a file undeletable");
        QVERIFY_THROWS_EXCEPTION(std::exception, run(core.disconnect()));
        QCOMPARE(registry(), before());
        QCOMPARE(m_record, port);

        m_before = R"({"ProxyEnable":{"data":1,"type":"REG_DWORD"},)"
                   R"("ProxyServer":{"data":"new.example:3128","type":"REG_SZ"}})";
        writeFile(path(QStringLiteral("registry.json")), m_before);
        const auto failure = connectNow();
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("needs_admin"));
        QCOMPARE(registry(), before());

        QVERIFY(pinSnapshot(false));
        QVERIFY(!connectNow());
        QCOMPARE(core.status(), CoreStatus::connected);
        run(core.disconnect());
        QCOMPARE(registry(), before());
        quitAndRestart(std::nullopt);
    }

    // A snapshot that exists but cannot be opened (locked) is kept, and so is the record, until
    // it can be read again.
    void lockedSnapshotIsKept()
    {
        CoreController &core = make();
        QVERIFY(!connectNow());
        const std::optional<int> port = m_record;
        const QString aside = path(QStringLiteral("snapshot-aside"));
        QVERIFY(QFile::rename(snapshotPath(), aside));
        QVERIFY(QDir().mkpath(snapshotPath())); // cannot be opened as a file, even by root
        const QString left = registry();

        QVERIFY_THROWS_EXCEPTION(std::exception, run(core.disconnect()));
        QCOMPARE(m_record, port);
        QCOMPARE(registry(), left);
        const auto failure = connectNow();
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("needs_admin"));
        QVERIFY(QFileInfo(snapshotPath()).isDir());

        m_core.reset();
        QVERIFY(QDir(snapshotPath()).removeRecursively());
        QVERIFY(QFile::rename(aside, snapshotPath()));
        quitAndRestart(std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestProxyFaults)
#include "tst_proxy_faults.moc"
