#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QSGTexture;

// An item drawn once per size and look into an image that is handed to the scene graph as its
// texture and not kept: one copy of the pixels, where a QQuickPaintedItem holds its picture
// twice (the one it paints into and the one drawn) in the software renderer. Subclasses say what
// the image holds and call redraw() when a property changes it.
class ImageItem : public QQuickItem
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit ImageItem(QQuickItem *parent = nullptr);

protected:
    // The picture for `pixels` device pixels, `scale` of them to a logical pixel; a null image
    // draws nothing.
    virtual QImage renderImage(QSize pixels, qreal scale) const = 0;
    // How the picture fills the item: by default once, stretched to it.
    virtual QSGNode *placeImage(QSGNode *old, QSGTexture *texture);
    void redraw();

    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    bool m_dirty = true;
};
