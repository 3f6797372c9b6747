#pragma once

#include "ui/image_item.h"

#include <QColor>

// A soft shadow or glow: a rounded rectangle (a circle when the radius is half the side), `blur`
// pixels inside the item's edges, blurred out to them. Drawn once per size and colour, so it costs
// nothing per frame and draws with every renderer (shader effects do not draw in the software
// renderer that offscreen screenshots use). Place it behind the shape with margins of -blur.
// Along a straight side the shadow does not change, so only its corners and one line across each
// side are drawn, and that line is stretched: a wide shadow costs no more than a small one.
class SoftShadow : public ImageItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)

public:
    explicit SoftShadow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);

    // The blurred shape as an image of the given size in device pixels (exposed for tests).
    static QImage render(QSize size, qreal radius, qreal blur, const QColor &color);
    // How far in from an edge, in device pixels, the shadow still changes along that edge: the
    // corner of the nine pieces it is drawn in.
    static int cornerOf(qreal radius, qreal blur);

signals:
    void changed();

protected:
    QImage renderImage(QSize pixels, qreal scale) const override;
    QSGNode *placeImage(QSGNode *old, QSGTexture *texture) override;

private:
    QColor m_color{0, 0, 0, 80};
    qreal m_radius = 0;
    qreal m_blur = 12;
    qreal m_scale = 1;
};
