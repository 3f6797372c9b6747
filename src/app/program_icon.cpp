#include "app/program_icon.h"

#include <QImageReader>
#include <QPixmap>

namespace {
const QString kIconFile = QStringLiteral(":/assets/tray.ico");
constexpr int kLargest = 64;
} // namespace

QIcon programIcon()
{
    QIcon icon;
    QImageReader reader(kIconFile);
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i) && i > 0)
            break;
        const QSize size = reader.size();
        if (size.width() > kLargest || size.height() > kLargest)
            continue;
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
