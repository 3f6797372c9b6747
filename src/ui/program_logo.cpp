#include "ui/program_logo.h"

#include <QImageReader>
#include <QPainter>

ProgramLogo::ProgramLogo(QQuickItem *parent)
    : ImageItem(parent)
{}

QImage ProgramLogo::renderImage(QSize pixels, qreal) const
{
    // Not kept: the logo is drawn a few times a run, and its full size would stay on the heap.
    // Only the format named: with the format detected too, the reader asks every plugin first.
    QImageReader reader(QStringLiteral(":/assets/icon.png"), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage logo = reader.read();
    if (logo.isNull())
        return {};
    const QImage fitted = logo.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (fitted.size() == pixels)
        return fitted;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2, fitted);
    return image;
}
