#pragma once

#include <QDir>
#include <QString>

namespace stand_ins {

// The engine stand-in's file name. On Windows it is never `sing-box.exe`: beside TarnVPN.exe that
// name is the real engine's, and a stand-in found there (a build folder packed by hand, a copy
// started from it) would be taken for it. The program is pointed at it instead (TARN_DEV_ENGINE in
// a development build, CoreController::Options::coreExe in the tests).
inline QString engineName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("fake-sing-box.exe");
#else
    return QStringLiteral("sing-box");
#endif
}

// The engine stand-in in `binDir` (the build's bin folder; TARN_BIN_DIR for the tests).
inline QString engine(const QString &binDir = qEnvironmentVariable("TARN_BIN_DIR"))
{
    return QDir(binDir).filePath(engineName());
}

} // namespace stand_ins
