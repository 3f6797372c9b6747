#include "app/program_icon.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

namespace {
const QString kIconFile = QStringLiteral(":/assets/tray.ico");
constexpr int kLargest = 64;

// One picture of the icon file: a directory entry of 16 bytes, its picture stored as PNG.
struct IconEntry
{
    int side = 0;
    QByteArrayView png;
};

// The pictures of our own .ico, every one a PNG (as tools/artwork writes them). Read here, not
// through Qt's ICO plugin: that one reads each PNG with a reader that detects the format, which
// loads every image format plugin.
QList<IconEntry> iconEntries(QByteArrayView file)
{
    constexpr qsizetype kHeader = 6;
    constexpr qsizetype kEntry = 16;
    if (file.size() < kHeader || qFromLittleEndian<quint16>(file.data() + 2) != 1)
        return {};
    const int count = qFromLittleEndian<quint16>(file.data() + 4);
    QList<IconEntry> entries;
    for (int i = 0; i < count && kHeader + (i + 1) * kEntry <= file.size(); ++i) {
        const char *entry = file.data() + kHeader + i * kEntry;
        const quint32 size = qFromLittleEndian<quint32>(entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
        if (offset > file.size() || size > file.size() - offset)
            continue;
        // A side of 0 stands for 256.
        const int side = quint8(entry[0]) == 0 ? 256 : quint8(entry[0]);
        entries.append({side, file.sliced(offset, size)});
    }
    return entries;
}

} // namespace

QIcon programIcon()
{
    QFile file(kIconFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QIcon icon;
    for (const IconEntry &entry : iconEntries(bytes)) {
        if (entry.side > kLargest)
            continue;
        QBuffer buffer;
        buffer.setData(entry.png.toByteArray());
        QImageReader reader(&buffer, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
