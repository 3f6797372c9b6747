/*
 * Turns request bodies and headers into values the route handlers can test, and their answers into
 * JSON replies. Unusable input comes back as an empty optional or string, not as an exception, so
 * handlers decide which error to send.
 */
#include "http_util.h"

namespace http_util {

QHttpServerResponse json(const Json &body, Status status)
{
    // The replace handler swaps invalid UTF-8 for a replacement character, where the default one
    // would throw.
    return QHttpServerResponse(
        QByteArray("application/json"),
        QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace)), status);
}

QHttpServerResponse error(const char *code, Status status)
{
    return json(Json{{"error", code}}, status);
}

QHttpServerResponse ok()
{
    return json(Json{{"ok", true}});
}

std::optional<Json> body(const QHttpServerRequest &request)
{
    Json value = Json::parse(request.body().toStdString(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

QString field(const Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

QString bearer(const QHttpServerRequest &request)
{
    for (const auto &[name, value] : request.headers()) {
        // The header name matches in any case, but "Bearer " must be spelled exactly; its seven
        // characters are then cut off.
        if (name.compare("authorization", Qt::CaseInsensitive) == 0 && value.startsWith("Bearer "))
            return QString::fromUtf8(value.mid(7)).trimmed();
    }
    return {};
}

} // namespace http_util
