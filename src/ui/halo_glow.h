#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The glow behind the connected connect button: a disc of `diameter` (grown by `spread` on each
// side) blurred by `blurRadius`, in `color`. Painted once per size; the page makes it breathe by
// animating the item's scale and opacity, never by blurring again.
class HaloGlow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(qreal diameter READ diameter WRITE setDiameter NOTIFY shapeChanged)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY shapeChanged)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY shapeChanged)

public:
    explicit HaloGlow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal diameter() const { return m_diameter; }
    void setDiameter(qreal diameter);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    qreal spread() const { return m_spread; }
    void setSpread(qreal spread);

    // The blur's standard deviation for a blur radius, as design tools convert it.
    static qreal sigmaFor(qreal blurRadius);
    // How far the glow reaches beyond the blurred disc's edge: the item's implicit size is the disc
    // plus this on each side.
    qreal reach() const;
    int glowsPainted() const { return m_glowsPainted; }

    void paint(QPainter *painter) override;

signals:
    void shapeChanged();

private:
    void reshape();

    QColor m_color;
    qreal m_diameter = 166;
    qreal m_blurRadius = 32;
    qreal m_spread = 3;
    QImage m_glow;
    int m_glowsPainted = 0;
};
