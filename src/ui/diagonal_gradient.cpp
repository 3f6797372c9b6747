#include "ui/diagonal_gradient.h"

#include "ui/brand.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

DiagonalGradient::DiagonalGradient(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_stops(Brand::brandGradient())
{
    setAntialiasing(true);
    connect(this, &DiagonalGradient::changed, this, [this]() { update(); });
}

void DiagonalGradient::setStops(const QVariantList &stops)
{
    if (stops == m_stops)
        return;
    m_stops = stops;
    emit changed();
}

void DiagonalGradient::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit changed();
}

void DiagonalGradient::setFrameWidth(qreal width)
{
    if (qFuzzyCompare(width, m_frameWidth))
        return;
    m_frameWidth = width;
    emit changed();
}

void DiagonalGradient::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    for (const QVariant &entry : m_stops) {
        const QVariantMap stop = entry.toMap();
        gradient.setColorAt(std::clamp(stop.value(QStringLiteral("position")).toDouble(), 0.0, 1.0),
                            stop.value(QStringLiteral("color")).value<QColor>());
    }

    QPainterPath shape;
    shape.addRoundedRect(box, m_radius, m_radius);
    if (m_frameWidth > 0) {
        const qreal inner = std::max<qreal>(0, m_radius - m_frameWidth);
        QPainterPath hole;
        hole.addRoundedRect(box.adjusted(m_frameWidth, m_frameWidth, -m_frameWidth, -m_frameWidth), inner,
                            inner);
        shape = shape.subtracted(hole);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shape, gradient);
}
