#include "ui/diagonal_gradient.h"

#include "ui/brand.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

DiagonalGradient::DiagonalGradient(QQuickItem *parent)
    : ImageItem(parent)
    , m_stops(Brand::brandGradient())
{
    connect(this, &DiagonalGradient::changed, this, &DiagonalGradient::redraw);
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

QImage DiagonalGradient::renderImage(QSize pixels, qreal scale) const
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF box(QPointF(0, 0), QSizeF(pixels));
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    for (const QVariant &entry : m_stops) {
        const QVariantMap stop = entry.toMap();
        gradient.setColorAt(std::clamp(stop.value(QStringLiteral("position")).toDouble(), 0.0, 1.0),
                            stop.value(QStringLiteral("color")).value<QColor>());
    }

    const qreal radius = m_radius * scale;
    const qreal frame = m_frameWidth * scale;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    if (frame > 0) {
        const qreal inner = std::max<qreal>(0, radius - frame);
        QPainterPath hole;
        hole.addRoundedRect(box.adjusted(frame, frame, -frame, -frame), inner, inner);
        shape = shape.subtracted(hole);
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, gradient);
    return image;
}
