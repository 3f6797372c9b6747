// Draws the program's artwork: the logo (assets/icon.png) and the tray icon (assets/tray.ico), a
// mountain over a lake, white on the brand gradient. Run by hand after changing the drawing:
//   build/bin/tarn-artwork assets
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cstdio>

namespace {

// The logo on a size × size canvas. Small sizes drop the second wave so the shapes stay legible.
QImage drawLogo(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size, size);

    const bool small = size <= 24;
    const qreal inset = small ? 0.0 : 0.04;
    const QRectF tile(inset, inset, 1 - 2 * inset, 1 - 2 * inset);
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0.0, QColor(0x7C, 0x3A, 0xED));
    gradient.setColorAt(0.55, QColor(0x4F, 0x46, 0xE5));
    gradient.setColorAt(1.0, QColor(0x06, 0xB6, 0xD4));
    QPainterPath square;
    square.addRoundedRect(tile, 0.23, 0.23);
    p.fillPath(square, gradient);

    // Two peaks, the taller one left of centre.
    QPainterPath mountain;
    mountain.moveTo(0.17, 0.64);
    mountain.lineTo(0.41, 0.27);
    mountain.lineTo(0.53, 0.45);
    mountain.lineTo(0.62, 0.34);
    mountain.lineTo(0.83, 0.64);
    mountain.closeSubpath();
    p.fillPath(mountain, Qt::white);

    // Snow line: a notch of the gradient across the taller peak, only where it can be seen.
    if (!small) {
        QPainterPath snow;
        snow.moveTo(0.335, 0.385);
        snow.lineTo(0.375, 0.415);
        snow.lineTo(0.41, 0.38);
        snow.lineTo(0.445, 0.415);
        snow.lineTo(0.485, 0.385);
        QPen notch(QBrush(gradient), 0.028, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.strokePath(snow, notch);
    }

    auto wave = [&](qreal y, qreal from, qreal to, qreal width, qreal alpha) {
        QPainterPath path;
        path.moveTo(from, y);
        const int bumps = 3;
        const qreal step = (to - from) / bumps;
        for (int i = 0; i < bumps; ++i) {
            const qreal x = from + i * step;
            path.cubicTo(x + step * 0.25, y - 0.035, x + step * 0.75, y + 0.035, x + step, y);
        }
        QColor white(Qt::white);
        white.setAlphaF(float(alpha));
        p.strokePath(path, QPen(white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    if (small) {
        wave(0.78, 0.22, 0.78, 0.085, 1.0);
    } else {
        wave(0.745, 0.2, 0.8, 0.05, 1.0);
        wave(0.835, 0.3, 0.7, 0.045, 0.7);
    }
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An .ico file whose images are PNG streams, as Windows reads them since Vista.
QByteArray ico(const QList<int> &sizes)
{
    QList<QByteArray> images;
    for (const int size : sizes)
        images.append(png(drawLogo(size)));

    QByteArray out;
    auto put16 = [&out](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char *>(&le), 2);
    };
    auto put32 = [&out](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char *>(&le), 4);
    };
    put16(0);
    put16(1); // icon
    put16(quint16(sizes.size()));
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        out.append(char(size >= 256 ? 0 : size)); // 0 means 256
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0)); // no palette
        out.append(char(0));
        put16(1);  // planes
        put16(32); // bits per pixel
        put32(quint32(images[i].size()));
        put32(offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images)
        out.append(image);
    return out;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarn-artwork <assets folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!write(dir.filePath(QStringLiteral("icon.png")), png(drawLogo(256))) ||
        !write(dir.filePath(QStringLiteral("tray.ico")), ico({16, 20, 24, 32, 40, 48, 64, 256}))) {
        std::fprintf(stderr, "tarn-artwork: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
