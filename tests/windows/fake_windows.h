#pragma once

// Shared by the tests that drive the Windows commands through their stand-ins.

#include "common/run_task.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace fake_windows {

// Puts the stand-ins for reg, net and powershell first on PATH; child processes inherit it.
inline void putFirstOnPath()
{
    const QString dir = QDir(qEnvironmentVariable("TARN_BIN_DIR")).filePath(QStringLiteral("fake-windows"));
    QVERIFY2(QFileInfo(QDir(dir).filePath(QStringLiteral("reg"))).isExecutable(), qPrintable(dir));
    qputenv("PATH", (dir + QLatin1Char(':') + qEnvironmentVariable("PATH")).toLocal8Bit());
}

// Runs a task to its end and rethrows what it threw.
using test_support::run;

} // namespace fake_windows
