#pragma once

#include "ui/image_item.h"

#include <QVariantList>

// A rounded rectangle filled with a linear gradient from its top-left to its bottom-right corner,
// or with `frameWidth` set, only a frame of that width in the gradient. Qt Quick's Rectangle
// cannot run a gradient diagonally. Drawn again only when its size or properties change.
class DiagonalGradient : public ImageItem
{
    Q_OBJECT
    QML_ELEMENT

    // [{position, color}, …]; Brand.brandGradient when not set.
    Q_PROPERTY(QVariantList stops READ stops WRITE setStops NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal frameWidth READ frameWidth WRITE setFrameWidth NOTIFY changed)

public:
    explicit DiagonalGradient(QQuickItem *parent = nullptr);

    QVariantList stops() const { return m_stops; }
    void setStops(const QVariantList &stops);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal frameWidth() const { return m_frameWidth; }
    void setFrameWidth(qreal width);

signals:
    void changed();

protected:
    QImage renderImage(QSize pixels, qreal scale) const override;
    QSGNode *placeImage(QSGNode *old, QSGTexture *texture) override;

private:
    // Drawn from samples, stretched: true for a plain rectangle, whose gradient is linear.
    bool sampled() const;

    QVariantList m_stops;
    qreal m_radius = 0;
    qreal m_frameWidth = 0;
    // Where the drawn picture's first sample lies, in its pixels: set when it is drawn, for placing.
    mutable QPointF m_inset;
};
