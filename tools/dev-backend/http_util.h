#pragma once

#include "store.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

#include <optional>

namespace http_util {

using Status = QHttpServerResponse::StatusCode;

QHttpServerResponse json(const Json &body, Status status = Status::Ok);
QHttpServerResponse error(const char *code, Status status);
QHttpServerResponse ok();

// The request body as a JSON object; none when it is not one.
std::optional<Json> body(const QHttpServerRequest &request);
// A text field of a request body; empty when absent or of another kind.
QString field(const Json &body, const char *key);

QString bearer(const QHttpServerRequest &request);

} // namespace http_util
