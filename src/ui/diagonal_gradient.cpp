#include "ui/diagonal_gradient.h"

#include "ui/brand.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>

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

namespace {

// A plain rectangle's gradient is linear between its stops, so bilinear filtering rebuilds it from
// samples a few pixels apart: the window-wide band is a few KiB instead of a quarter MiB. Samples
// are at most this far apart, and near enough that a stop's bend is smoothed by under a level.
constexpr int kMostSpacing = 8;
constexpr double kMostStepPerSample = 1.0 / 128; // of the gradient's run

// How many samples along a side of `side` pixels of a `pixels` rectangle: both ends and evenly
// between, or every pixel when that saves nothing.
int samplesAlong(int side, QSize pixels)
{
    const double run = double(pixels.width()) * pixels.width() + double(pixels.height()) * pixels.height();
    const int spacing = std::clamp(int(kMostStepPerSample * run / side), 1, kMostSpacing);
    const int samples = (side + spacing - 1) / spacing + 1;
    return samples < side ? samples : side;
}

} // namespace

bool DiagonalGradient::sampled() const
{
    return m_radius <= 0 && m_frameWidth <= 0;
}

QImage DiagonalGradient::renderImage(QSize pixels, qreal scale) const
{
    const QSize size =
        sampled() ? QSize(samplesAlong(pixels.width(), pixels), samplesAlong(pixels.height(), pixels))
                  : pixels;
    // Along a sampled side the first and last samples' centres fall on the item's edges, and
    // placeImage draws from the one to the other, so the edges are exact as well.
    m_inset = QPointF(size.width() < pixels.width() ? 0.5 : 0, size.height() < pixels.height() ? 0.5 : 0);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF box(QPointF(0, 0), QSizeF(pixels));
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    for (const QVariant &entry : m_stops) {
        const QVariantMap stop = entry.toMap();
        gradient.setColorAt(std::clamp(stop.value(QStringLiteral("position")).toDouble(), 0.0, 1.0),
                            stop.value(QStringLiteral("color")).value<QColor>());
    }
    QPainter painter(&image);
    if (sampled()) {
        QBrush samples(gradient);
        samples.setTransform(QTransform::fromTranslate(m_inset.x(), m_inset.y())
                                 .scale((size.width() - 2 * m_inset.x()) / pixels.width(),
                                        (size.height() - 2 * m_inset.y()) / pixels.height()));
        painter.fillRect(image.rect(), samples);
        return image;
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
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, gradient);
    return image;
}

QSGNode *DiagonalGradient::placeImage(QSGNode *old, QSGTexture *texture)
{
    auto *node = static_cast<QSGImageNode *>(ImageItem::placeImage(old, texture));
    if (texture)
        node->setSourceRect(
            QRectF(m_inset, QSizeF(texture->textureSize()) - 2 * QSizeF(m_inset.x(), m_inset.y())));
    return node;
}
