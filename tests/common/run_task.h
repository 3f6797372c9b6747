#pragma once

#include <QCoro/QCoroTask>

#include <QEventLoop>

#include <exception>
#include <memory>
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

// A task started without waiting for it: whether it has ended, and what it threw.
struct Started
{
    bool done = false;
    std::exception_ptr error;
};

namespace detail {

inline QCoro::Task<void> watch(QCoro::Task<void> task, std::shared_ptr<Started> started)
{
    try {
        co_await std::move(task);
    } catch (...) {
        started->error = std::current_exception();
    }
    started->done = true;
}

} // namespace detail

// Starts a task and lets the test go on; the event loop runs it from its first wait on.
inline std::shared_ptr<Started> start(QCoro::Task<void> task)
{
    auto started = std::make_shared<Started>();
    detail::watch(std::move(task), started);
    return started;
}

} // namespace test_support
