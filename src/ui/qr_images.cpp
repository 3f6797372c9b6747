#include "ui/qr_images.h"

#include "ui/png_data_uri.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace {

constexpr int kKeptShareImages = 4;

// The data URIs handed out, by number: an address stays valid while a dialog may still draw it.
// Synchronous providers run on the interface thread, like the singleton that fills this.
QHash<int, QString> &shareTexts()
{
    static QHash<int, QString> texts;
    return texts;
}

// A QR code stays sharp when scaled without smoothing.
QImage fitted(QImage image, const QSize &requestedSize)
{
    if (image.isNull() || !requestedSize.isValid() || requestedSize.isEmpty())
        return image;
    return image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::FastTransformation);
}

class PayQrResponse : public QQuickImageResponse
{
public:
    PayQrResponse(const QUrl &url, QSize requestedSize, qsizetype maxBytes, int timeoutMs)
        : m_requestedSize(requestedSize)
        , m_maxBytes(maxBytes)
    {
        if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) {
            failLater(QStringLiteral("not a web address"));
            return;
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(timeoutMs);
        m_reply = m_http.get(request);
        connect(m_reply, &QNetworkReply::readyRead, this, &PayQrResponse::onData);
        connect(m_reply, &QNetworkReply::finished, this, &PayQrResponse::onFinished);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }
    void cancel() override
    {
        if (m_reply)
            m_reply->abort();
    }

private:
    void failLater(const QString &why)
    {
        m_error = why;
        QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
    }

    void onData()
    {
        m_bytes += m_reply->readAll();
        if (m_bytes.size() > m_maxBytes) {
            m_tooLarge = true;
            m_reply->abort();
        }
    }

    void onFinished()
    {
        if (!m_tooLarge)
            m_bytes += m_reply->readAll();
        if (m_tooLarge || m_bytes.size() > m_maxBytes)
            m_error = QStringLiteral("the QR image is too large");
        else if (m_reply->error() != QNetworkReply::NoError)
            m_error = m_reply->errorString();
        else
            m_image = fitted(ui::decodeQrPng(m_bytes), m_requestedSize);
        if (m_error.isEmpty() && m_image.isNull())
            m_error = QStringLiteral("not a PNG image");
        m_reply->deleteLater();
        m_reply = nullptr;
        m_bytes.clear();
        emit finished();
    }

    QNetworkAccessManager m_http;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_bytes;
    QImage m_image;
    QString m_error;
    QSize m_requestedSize;
    qsizetype m_maxBytes;
    bool m_tooLarge = false;
};

} // namespace

QString ShareQr::source(const QString &dataUri)
{
    // Checked here too, so that a broken image is never requested (the Image would log a warning).
    const std::optional<QByteArray> png = ui::pngFromDataUri(dataUri);
    if (!png || ui::decodeQrPng(*png).isNull())
        return QString();
    static int next = 0;
    QHash<int, QString> &texts = shareTexts();
    texts.insert(++next, dataUri);
    texts.remove(next - kKeptShareImages);
    return QStringLiteral("image://shareqr/%1").arg(next);
}

ShareQrProvider::ShareQrProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{}

QImage ShareQrProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    bool number = false;
    const int key = id.toInt(&number);
    const std::optional<QByteArray> png =
        number ? ui::pngFromDataUri(shareTexts().value(key)) : std::optional<QByteArray>();
    const QImage image = png ? fitted(ui::decodeQrPng(*png), requestedSize) : QImage();
    if (size)
        *size = image.size();
    return image;
}

PayQrProvider::PayQrProvider(qsizetype maxBytes, int timeoutMs)
    : m_maxBytes(maxBytes)
    , m_timeoutMs(timeoutMs)
{}

QQuickImageResponse *PayQrProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    const QUrl url(QUrl::fromPercentEncoding(id.toUtf8()), QUrl::StrictMode);
    return new PayQrResponse(url, requestedSize, m_maxBytes, m_timeoutMs);
}
