// Update information, payment QR images, help pages, and the answer for unknown paths.

#include "http_util.h"
#include "qr_png.h"
#include "routes.h"

#include <QHttpServer>
#include <QHttpServerResponder>

using namespace http_util;
using Method = QHttpServerRequest::Method;

namespace {

// Both values are HTML-escaped, so callers pass plain text, not markup. The title fills both %1
// markers, and since one call sets both values, a %1 inside the text would stay as written.
QHttpServerResponse page(const QString &title, const QString &text)
{
    const QString html =
        QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1 · Tarn VPN</title>"
                       "</head><body><h1>%1</h1><p>%2</p></body></html>")
            .arg(title.toHtmlEscaped(), text.toHtmlEscaped());
    return QHttpServerResponse(QByteArray("text/html; charset=utf-8"), html.toUtf8());
}

} // namespace

void addSiteRoutes(QHttpServer &server, Store &store)
{
    // The store is captured by reference, so the options are read at each request and the store
    // must outlive the server.
    server.route("/app/latest", Method::Get, [&store]() -> QHttpServerResponse {
        return json(Json{{"version", store.options.latestVersion.toStdString()},
                         {"windows", store.options.download.toStdString()}});
    });

    server.route("/pay-qr/<arg>", Method::Get, [](const QString &method) -> QHttpServerResponse {
        // Checking against the accepted methods first leaves only alipay and wechat, so the other
        // branch below means wechat. A method added to Store::methods would get the wechat target
        // until it has its own case here.
        if (!Store::methods().contains(method))
            return error("not_found", Status::NotFound);
        const QString target = method == u"alipay" ? QStringLiteral("https://qr.alipay.com/tarn-dev-payee")
                                                   : QStringLiteral("wxp://tarn-dev-payee");
        return QHttpServerResponse(QByteArray("image/png"), qrPng(target));
    });

    server.route("/guide", Method::Get, []() -> QHttpServerResponse {
        return page(
            QStringLiteral("Set-up guide"),
            QStringLiteral("Import the subscription link into a Clash-compatible app on your other device."));
    });
    server.route("/get", Method::Get, []() -> QHttpServerResponse {
        return page(QStringLiteral("Downloads"),
                    QStringLiteral("Tarn VPN for Windows, Android, macOS and iOS."));
    });
    server.route("/help", Method::Get, []() -> QHttpServerResponse {
        return page(QStringLiteral("Support"),
                    QStringLiteral("Write to support and mention your account e-mail."));
    });
    server.route("/ios", Method::Get, []() -> QHttpServerResponse {
        return page(QStringLiteral("iPhone and iPad"),
                    QStringLiteral("Install a Clash-compatible app and import your subscription link."));
    });

    // Runs when no route matches, which includes a server path whose id is not a number. The
    // handler has no return value to carry a response, so body, type and status go out through the
    // responder.
    server.setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(QByteArray(R"({"error":"not_found"})"), QByteArray("application/json"),
                        QHttpServerResponder::StatusCode::NotFound);
    });
}
