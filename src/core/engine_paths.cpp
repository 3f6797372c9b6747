#include "core/engine_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace engine_paths {

namespace {

constexpr auto kFolderName = "TarnVPN";

#ifndef Q_OS_WIN
// The Windows temporary folder is already per user; elsewhere it is shared by everyone.
bool usesSharedTemp()
{
    return qEnvironmentVariableIsEmpty("APPDATA");
}

[[noreturn]] void refuse(const QString &dir, const char *why)
{
    throw std::runtime_error("data folder " + QDir::toNativeSeparators(dir).toStdString() + " " + why);
}

// Whether a folder in the shared temporary folder can be ours: absent, or a plain folder of ours.
bool unplanted(const QString &dir)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The folder ends owner-only, however it came to exist: it holds the engine's secrets.
void makeOwnerOnly(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        refuse(dir, (std::string("cannot be created: ") + std::strerror(errno)).c_str());
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        refuse(dir, "is not a folder");
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        refuse(dir, "cannot be made private");
}

void ensurePrivateDirectory(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        refuse(dir, (std::string("cannot be created: ") + std::strerror(errno)).c_str());

    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0)
        refuse(dir, (std::string("cannot be read: ") + std::strerror(errno)).c_str());
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        refuse(dir, "is not a plain folder");
    if (st.st_uid != ::geteuid())
        refuse(dir, "belongs to another user");
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        refuse(dir, "cannot be made private");
}
#endif

} // namespace

QString engineFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("sing-box.exe");
#else
    return QStringLiteral("sing-box");
#endif
}

QString coreExe()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(engineFileName());
}

QString dataDirectory()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    const QString base = appData.isEmpty() ? QDir::tempPath() : appData;
    const QString dir = QDir(base).filePath(kFolderName);
#ifndef Q_OS_WIN
    // Someone else put something under the shared name first: this user gets a folder of their
    // own rather than a start that quietly steps back to theirs.
    if (usesSharedTemp() && !unplanted(dir))
        return QDir(base).filePath(QStringLiteral("%1-%2").arg(QLatin1String(kFolderName)).arg(::geteuid()));
#endif
    return dir;
}

namespace {

QString &runFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString runDataDirectory()
{
    if (runFolder().isEmpty())
        runFolder() = dataDirectory();
    return runFolder();
}

void useDataDirectory(const QString &dir)
{
    runFolder() = dir;
}

void ensureDataDirectory(const QString &dir)
{
#ifndef Q_OS_WIN
    if (usesSharedTemp() && QFileInfo(dir).absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath()) {
        ensurePrivateDirectory(dir);
        return;
    }
#endif
    if (!QDir().mkpath(QFileInfo(dir).absolutePath()))
        throw std::runtime_error("data folder " + QDir::toNativeSeparators(dir).toStdString() +
                                 " cannot be created");
#ifndef Q_OS_WIN
    makeOwnerOnly(dir);
#else
    // Under APPDATA the folder inherits the user's own profile rights.
    if (!QDir().mkpath(dir))
        throw std::runtime_error("data folder " + QDir::toNativeSeparators(dir).toStdString() +
                                 " cannot be created");
#endif
}

QString configPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("config.json"));
}

QStringList engineArguments(const QString &dataDir)
{
    return {QStringLiteral("run"),
            QStringLiteral("-c"),
            QDir::toNativeSeparators(configPath(dataDir)),
            QStringLiteral("-D"),
            QDir::toNativeSeparators(dataDir),
            QStringLiteral("--disable-color")};
}

} // namespace engine_paths
