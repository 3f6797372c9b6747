#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A soft shadow or glow: a rounded rectangle (a circle when the radius is half the side), `blur`
// pixels inside the item's edges, blurred out to them. Painted once per size and colour, so it costs
// nothing per frame and draws with every renderer (shader effects do not draw in the software
// renderer that offscreen screenshots use). Place it behind the shape with margins of -blur.
class SoftShadow : public QQuickPaintedItem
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

    void paint(QPainter *painter) override;

    // The blurred shape as an image of the given size in device pixels (exposed for tests).
    static QImage render(QSize size, qreal radius, qreal blur, const QColor &color);

signals:
    void changed();

private:
    QColor m_color{0, 0, 0, 80};
    qreal m_radius = 0;
    qreal m_blur = 12;
    QImage m_cache;
};
