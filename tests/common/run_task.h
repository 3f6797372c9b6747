#pragma once

#include <QCoro/QCoroTask>

#include <QEventLoop>

#include <exception>
#include <optional>

// Runs a task to its end in a nested event loop and passes its exception on. (QCoro::waitFor
// loses an exception and then waits forever.)
namespace test_support {

namespace detail {

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error,
                          bool &done, QEventLoop &loop)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> capture(QCoro::Task<void> task, std::exception_ptr &error, bool &done,
                                 QEventLoop &loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

template <typename T> T run(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        detail::capture(std::move(task), error, done, loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        detail::capture(std::move(task), result, error, done, loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace test_support
