#include "ui/halo_glow.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

#include <cmath>

HaloGlow::HaloGlow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_color(0x10, 0xB9, 0x81, 0x59) // green at 35 %
{
    reshape();
}

void HaloGlow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    reshape();
}

void HaloGlow::setDiameter(qreal diameter)
{
    if (qFuzzyCompare(diameter, m_diameter))
        return;
    m_diameter = diameter;
    reshape();
}

void HaloGlow::setBlurRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_blurRadius))
        return;
    m_blurRadius = radius;
    reshape();
}

void HaloGlow::setSpread(qreal spread)
{
    if (qFuzzyCompare(spread, m_spread))
        return;
    m_spread = spread;
    reshape();
}

qreal HaloGlow::sigmaFor(qreal blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

qreal HaloGlow::reach() const
{
    return m_spread + 3 * sigmaFor(m_blurRadius);
}

void HaloGlow::reshape()
{
    m_glow = QImage();
    const qreal side = m_diameter + 2 * reach();
    setImplicitSize(side, side);
    update();
    emit shapeChanged();
}

void HaloGlow::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int pixels = int(std::ceil(side * ratio));
    if (m_glow.width() != pixels) {
        m_glow = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        m_glow.fill(Qt::transparent);
        // A blurred disc seen from its centre: full strength inside, an error-function edge of the
        // blur's width around the disc's rim.
        const qreal scale = pixels / side;
        const qreal rim = (m_diameter / 2 + m_spread) * scale;
        const qreal sigma = sigmaFor(m_blurRadius) * scale;
        const qreal outer = pixels / 2.0;
        QRadialGradient glow(QPointF(outer, outer), outer);
        constexpr int kStops = 32;
        for (int i = 0; i <= kStops; ++i) {
            const qreal r = outer * i / kStops;
            const qreal strength =
                sigma > 0 ? 0.5 * std::erfc((r - rim) / (sigma * std::sqrt(2.0))) : (r <= rim ? 1.0 : 0.0);
            QColor c = m_color;
            c.setAlphaF(float(m_color.alphaF() * strength));
            glow.setColorAt(qreal(i) / kStops, c);
        }
        QPainter image(&m_glow);
        image.setRenderHint(QPainter::Antialiasing);
        image.setPen(Qt::NoPen);
        image.setBrush(glow);
        image.drawEllipse(QRectF(0, 0, pixels, pixels));
        ++m_glowsPainted;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_glow);
}
