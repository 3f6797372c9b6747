// The two QR images: the share QR from a data URI and the payment QR fetched from the backend,
// each with its size limits and a failure the screen can show a placeholder for.
#include "dev_backend_process.h"
#include "ui/qr_images.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestQrImages : public QObject
{
    Q_OBJECT

private slots:
    void shareQr_data();
    void shareQr();
    void payQr_data();
    void payQr();
};

namespace {

// Builds its own test image, so the rows need no files on disk. The PNG is written through the
// buffer straight into `png`, which is then turned into Base64 text. The fill matters because a
// QImage made from a size alone starts with undefined pixels.
QString dataUri(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace

void TestQrImages::shareQr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("drawn"); // invalid: no image address at all

    QTest::newRow("scaled down to fit") << dataUri(QSize(440, 440)) << QSize(220, 220) << QSize(220, 220);
    // The tighter side sets the scale: 220 / 400 = 0.55, so the height becomes 200 * 0.55 = 110
    // and not 220.
    QTest::newRow("kept in proportion") << dataUri(QSize(400, 200)) << QSize(220, 220) << QSize(220, 110);
    QTest::newRow("natural size when none is asked") << dataUri(QSize(50, 50)) << QSize() << QSize(50, 50);
    QTest::newRow("not a data URI") << QStringLiteral("https://example.test/qr.png") << QSize() << QSize();
    QTest::newRow("broken Base64") << QStringLiteral("data:image/png;base64,iVBOR*w0KGgo=") << QSize()
                                   << QSize();
    // The eight signature bytes alone would pass a look at the start of the data; only decoding
    // shows that no picture follows.
    QTest::newRow("PNG signature but no image")
        << QStringLiteral("data:image/png;base64,") +
               QString::fromLatin1(QByteArray("\x89PNG\r\n\x1a\n", 8).toBase64())
        << QSize() << QSize();
    // A well-formed PNG, so this row expects a refusal for its dimensions and not for its content.
    QTest::newRow("larger than a QR code ever is") << dataUri(QSize(4000, 4000)) << QSize() << QSize();
}

void TestQrImages::shareQr()
{
    QFETCH(QString, text);
    QFETCH(QSize, requested);
    QFETCH(QSize, drawn);

    ShareQr share;
    const QString source = share.source(text);
    // An empty address is the sign of failure. A default QSize is -1 x -1 and therefore invalid,
    // which is how the rows mark that case.
    QCOMPARE(source.isEmpty(), !drawn.isValid());
    if (source.isEmpty())
        return;
    QVERIFY(source.startsWith(QStringLiteral("image://shareqr/")));
    ShareQrProvider provider;
    QSize size;
    const QImage image = provider.requestImage(source.mid(16), &size, requested);
    QCOMPARE(image.size(), drawn);
    QCOMPARE(size, drawn);
}

void TestQrImages::payQr_data()
{
    QTest::addColumn<QString>("path"); // on the development backend; a full address when it has a scheme
    QTest::addColumn<qsizetype>("maxBytes");
    QTest::addColumn<bool>("drawn");

    QTest::newRow("the method's QR") << "/pay-qr/alipay" << PayQrProvider::kMaxBytes << true;
    // The same path as the row above, so only the 64-byte limit can make the difference.
    QTest::newRow("larger than the limit") << "/pay-qr/alipay" << qsizetype(64) << false;
    QTest::newRow("not found") << "/pay-qr-missing" << PayQrProvider::kMaxBytes << false;
    QTest::newRow("not an image") << "/guide" << PayQrProvider::kMaxBytes << false;
    QTest::newRow("not a web address") << "file:///etc/hostname" << PayQrProvider::kMaxBytes << false;
}

void TestQrImages::payQr()
{
    QFETCH(QString, path);
    QFETCH(qsizetype, maxBytes);
    QFETCH(bool, drawn);

    DevBackendProcess backend(qEnvironmentVariable("TARN_BIN_DIR"));
    QVERIFY(!backend.base().isEmpty());
    const QString address = path.contains(u':') ? path : backend.base() + path;
    PayQrProvider provider(maxBytes);
    // Percent-encoding turns the slashes and the colon of the address into plain id text. The
    // response belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(
        QString::fromLatin1(QUrl::toPercentEncoding(address)), QSize(220, 220)));
    // The spy is attached after the request and sees only what is emitted from here on, so the
    // response must finish from the event loop, even when it refuses the address at once.
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(response->errorString().isEmpty(), drawn);
    if (drawn) {
        // textureFactory() hands over a new object that the caller must delete.
        std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
        QCOMPARE(texture->image().width(), 220);
    }
}

QTEST_MAIN(TestQrImages)
#include "tst_qr_images.moc"
