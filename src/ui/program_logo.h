#pragma once

#include "ui/image_item.h"

// The program's logo, fitted into the item and centred. Read as PNG and nothing else: a reader
// that detects the format (an Image element's) loads every image format plugin to ask each whether
// it can read the file (GIF, ICO, JPEG, SVG with Qt SVG), none of which the screens need.
class ProgramLogo : public ImageItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ProgramLogo(QQuickItem *parent = nullptr);

protected:
    QImage renderImage(QSize pixels, qreal scale) const override;
};
