#pragma once

#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The two QR codes the account and payment screens draw, each decoded in C++ with a size limit.
// An image that cannot be had leaves the Image in its Error status, and the screen shows its
// placeholder instead.

// The share QR arrives as a PNG data URI in a backend answer: the screen hands the text to
// `ShareQr.source(text)` and draws the address it gets back (image://shareqr/<n>).
class ShareQr : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // An image address for the data URI, or "" when the text is not a PNG data URI.
    Q_INVOKABLE QString source(const QString &dataUri);
};

class ShareQrProvider : public QQuickImageProvider
{
public:
    ShareQrProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// The payment QR of a method: image://payqr/<address, percent-encoded>. It is fetched by a plain GET
// without the account token, no larger than `maxBytes` and at most 2048 pixels on a side.
class PayQrProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr qsizetype kMaxBytes = 1024 * 1024;
    explicit PayQrProvider(qsizetype maxBytes = kMaxBytes, int timeoutMs = 12000);
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    qsizetype m_maxBytes;
    int m_timeoutMs;
};
