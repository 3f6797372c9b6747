#pragma once

#include "api/api_exception.h"
#include "models/json_errors.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a task to its end on a nested event loop. QCoro::waitFor would never return from a task
// that throws, so the failure is caught inside and raised again here.
namespace task_runner {

template <typename T> struct Outcome
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.value = true;
        } else {
            outcome.value = co_await std::move(task);
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

template <typename T> T run(QCoro::Task<T> &&task)
{
    auto outcome = QCoro::waitFor(capture(std::move(task)));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// "ok", "code/status" for an ApiException (status "null" when absent), or "format: message".
template <typename T> QString outcomeOf(QCoro::Task<T> &&task)
{
    try {
        run(std::move(task));
        return QStringLiteral("ok");
    } catch (const ApiException &e) {
        return e.code() + u'/' + (e.status() ? QString::number(*e.status()) : QStringLiteral("null"));
    } catch (const FormatError &e) {
        return QStringLiteral("format: ") + QString::fromStdString(e.what());
    }
}

} // namespace task_runner
