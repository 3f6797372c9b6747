#pragma once

// Shared by the tests that drive the Windows commands through their stand-ins.

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <exception>
#include <utility>

namespace fake_windows {

// Puts the stand-ins for reg, net and powershell first on PATH; child processes inherit it.
inline void putFirstOnPath()
{
    const QString dir = QDir(qEnvironmentVariable("TARN_BIN_DIR")).filePath(QStringLiteral("fake-windows"));
    QVERIFY2(QFileInfo(QDir(dir).filePath(QStringLiteral("reg"))).isExecutable(), qPrintable(dir));
    qputenv("PATH", (dir + QLatin1Char(':') + qEnvironmentVariable("PATH")).toLocal8Bit());
}

namespace detail {

template <typename T> QCoro::Task<void> capture(QCoro::Task<T> task, T &result, std::exception_ptr &error)
{
    try {
        result = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<void> capture(QCoro::Task<void> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

} // namespace detail

// Runs a task to its end on a nested event loop and rethrows what it threw. QCoro::waitFor alone
// would wait forever on a task that throws.
template <typename T> T wait(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::capture(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        T result{};
        QCoro::waitFor(detail::capture(std::move(task), result, error));
        if (error)
            std::rethrow_exception(error);
        return result;
    }
}

} // namespace fake_windows
