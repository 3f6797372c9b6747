/*
 * Turns a subclass's picture into a scene graph texture. A redraw request or size change sets the
 * dirty flag and schedules an update; the next paint pass renders, uploads and clears it, while
 * other passes only place the existing node again.
 */
#include "ui/image_item.h"

#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

ImageItem::ImageItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void ImageItem::redraw()
{
    m_dirty = true;
    update();
}

void ImageItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        redraw();
}

QSGNode *ImageItem::placeImage(QSGNode *old, QSGTexture *texture)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture when replaced or destroyed; otherwise each redraw would
        // leak one.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    // Null means the picture is still current, so the node keeps its texture.
    if (texture)
        node->setTexture(texture);
    node->setRect(boundingRect());
    return node;
}

QSGNode *ImageItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const qreal scale = window()->effectiveDevicePixelRatio();
    // Rounded up so a fractional edge is covered: 100.5 wide at scale 1.5 gives 150.75, so 151
    // pixels.
    const QSize pixels(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
    if (pixels.isEmpty()) {
        delete old;
        m_dirty = true;
        return nullptr;
    }
    QSGTexture *texture = nullptr;
    if (m_dirty || !old) {
        const QImage image = renderImage(pixels, scale);
        if (image.isNull()) {
            delete old;
            return nullptr;
        }
        texture = window()->createTextureFromImage(image);
        m_dirty = false;
    }
    return placeImage(old, texture);
}
