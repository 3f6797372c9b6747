/*
 * Checks which data folder the program picks and the mode that folder ends up with. Each case
 * starts from init(), which empties the temporary folder and clears APPDATA, so a case selects the
 * other location by setting APPDATA itself. dataDirectory() names a path first, then
 * ensureDataDirectory() creates it, tightens it or throws. The last case also depends on the
 * folder remembered for the run, so it calls useDataDirectory({}) at both ends.
 */
#include "core/engine_paths.h"
#include "windows/system_proxy_detail.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat() reads the entry itself, so a link is not reported with its target's mode. The struct
// starts zeroed: a path that does not exist gives 0, which fails a comparison with 0700.
mode_t permissions(const QString &path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

class TestEnginePaths : public QObject
{
    Q_OBJECT

    QTemporaryDir m_sharedTemp;

private slots:
    void init()
    {
        // Stand in for a temporary folder that every user of the machine shares.
        qputenv("TMPDIR", m_sharedTemp.path().toLocal8Bit());
        qunsetenv("APPDATA");
        // This deletes the folder itself as well as its content, so it has to be made again before
        // a case uses it.
        QDir(m_sharedTemp.path()).removeRecursively();
        QDir().mkpath(m_sharedTemp.path());
    }

    void locations()
    {
        QCOMPARE(engine_paths::coreExe(), QCoreApplication::applicationDirPath() + "/sing-box");
        QCOMPARE(engine_paths::dataDirectory(), m_sharedTemp.path() + "/TarnVPN");

        qputenv("APPDATA", "/home/u/AppData/Roaming");
        const QString dir = engine_paths::dataDirectory();
        QCOMPARE(dir, QStringLiteral("/home/u/AppData/Roaming/TarnVPN"));
        QCOMPARE(engine_paths::configPath(dir), dir + "/config.json");
        QCOMPARE(engine_paths::engineArguments(dir),
                 QStringList({"run", "-c", dir + "/config.json", "-D", dir, "--disable-color"}));
    }

    void appDataFolderIsCreatedWithParents()
    {
        // Neither "Roaming" nor "deep" exists yet, so creating just the last level would fail.
        const QString appData = m_sharedTemp.path() + "/Roaming/deep";
        qputenv("APPDATA", appData.toLocal8Bit());
        engine_paths::ensureDataDirectory(engine_paths::dataDirectory());
        QVERIFY(QFileInfo(appData + "/TarnVPN").isDir());
        QCOMPARE(permissions(appData + "/TarnVPN"), mode_t(0700));

        // One that exists already, readable by others, is tightened.
        ::chmod(QFile::encodeName(appData + "/TarnVPN").constData(), 0755);
        engine_paths::ensureDataDirectory(engine_paths::dataDirectory());
        QCOMPARE(permissions(appData + "/TarnVPN"), mode_t(0700));
    }

    void sharedTempFolderIsPrivate()
    {
        const QString dir = engine_paths::dataDirectory();
        engine_paths::ensureDataDirectory(dir);
        QCOMPARE(permissions(dir), mode_t(0700));

        // An existing folder of our own that others could read is tightened, not refused.
        ::chmod(QFile::encodeName(dir).constData(), 0777);
        engine_paths::ensureDataDirectory(dir);
        QCOMPARE(permissions(dir), mode_t(0700));
    }

    void sharedTempFolderPlantedByOthersIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to elsewhere") << "link";
        QTest::newRow("plain file") << "file";
        QTest::newRow("another user's folder") << "foreign";
    }
    void sharedTempFolderPlantedByOthersIsRefused()
    {
        QFETCH(QString, kind);
        // Asked while the name is still free, so this is the shared name. The same call further
        // down gives another answer because the entry exists by then.
        const QString dir = engine_paths::dataDirectory();
        const QString target = m_sharedTemp.path() + "/attacker";
        QDir().mkpath(target);
        if (kind == "link") {
            QVERIFY(QFile::link(target, dir));
        } else if (kind == "file") {
            QFile file(dir);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            // Run as root, the user's id is 0, so the id given away below makes the folder someone
            // else's.
            if (::geteuid() != 0)
                QSKIP("changing a folder's owner needs root");
            QVERIFY(QDir().mkdir(dir));
            QCOMPARE(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, engine_paths::ensureDataDirectory(dir));

        // This user gets a folder of their own instead of the one planted under the shared name.
        const QString own = engine_paths::dataDirectory();
        QCOMPARE(own, QStringLiteral("%1/TarnVPN-%2").arg(m_sharedTemp.path()).arg(::geteuid()));
        engine_paths::ensureDataDirectory(own);
        QCOMPARE(permissions(own), mode_t(0700));
    }

    // Another user plants the shared name after this run chose its own folder, and takes it away
    // again before the disconnect: the snapshot is looked for where it was written.
    void snapshotStaysInTheRunsFolder()
    {
        engine_paths::useDataDirectory({});
        const QString shared = m_sharedTemp.path() + "/TarnVPN";
        // The link leads to a folder that exists and belongs to this user, so what moves the run
        // to its own folder is the link, not a bad target.
        QVERIFY(QFile::link(m_sharedTemp.path(), shared));
        const QString snapshot = system_proxy_detail::_proxySnapshot();
        QCOMPARE(snapshot, QStringLiteral("%1-%2/proxy-before.json").arg(shared).arg(::geteuid()));
        // This removes the link and leaves its target. The shared name is free again, so a fresh
        // choice could return to it; the unchanged snapshot path shows that the first choice is
        // kept.
        QVERIFY(QFile::remove(shared));
        QCOMPARE(system_proxy_detail::_proxySnapshot(), snapshot);
        QCOMPARE(engine_paths::runDataDirectory(), QFileInfo(snapshot).absolutePath());
        engine_paths::useDataDirectory({});
    }
};

QTEST_GUILESS_MAIN(TestEnginePaths)
#include "tst_engine_paths.moc"
