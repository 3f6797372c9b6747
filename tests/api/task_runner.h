#pragma once

#include "api/api_exception.h"
#include "common/run_task.h"
#include "models/json_errors.h"

#include <QString>

namespace task_runner {

using test_support::run;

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
