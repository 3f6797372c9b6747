/*
 * Draws a rounded box into an alpha mask, blurs and tints the mask, and keeps the result for later
 * paints. The setters store a value and emit changed; the constructor's handler then drops the
 * kept image and asks for a repaint. When no fitting image is kept, paint calls render with every
 * length scaled to device pixels.
 */
#include "ui/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One pass of a running-sum box blur over every row (or column) of an 8-bit alpha image.
void boxBlur(QImage &alpha, int halfWidth, bool horizontal)
{
    if (halfWidth < 1)
        return;
    const int lines = horizontal ? alpha.height() : alpha.width();
    const int length = horizontal ? alpha.width() : alpha.height();
    const int window = 2 * halfWidth + 1;
    // The line is copied because results overwrite the image while the running sum still needs the
    // unblurred values behind i.
    std::vector<int> line(size_t(length), 0);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar & { return horizontal ? alpha.scanLine(l)[i] : alpha.scanLine(i)[l]; };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        int sum = 0;
        for (int i = -halfWidth; i <= halfWidth; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int out = i - halfWidth;
            const int in = i + halfWidth + 1;
            sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
        }
    }
}

} // namespace

SoftShadow::SoftShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    connect(this, &SoftShadow::changed, this, [this]() {
        m_cache = QImage();
        update();
    });
}

void SoftShadow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit changed();
}

void SoftShadow::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit changed();
}

void SoftShadow::setBlur(qreal blur)
{
    if (qFuzzyCompare(blur, m_blur))
        return;
    // A negative blur is stored as 0, so paint never asks render for a box larger than its image.
    m_blur = std::max<qreal>(0, blur);
    emit changed();
}

QImage SoftShadow::render(QSize size, qreal radius, qreal blur, const QColor &color)
{
    if (size.isEmpty())
        return {};
    QImage alpha(size, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(blur, blur, -blur, -blur);
        shape.addRoundedRect(box, radius, radius);
        p.fillPath(shape, Qt::black);
    }
    // Three box passes come close to a Gaussian whose spread reaches about `blur`.
    const int half = std::max(1, int(std::lround(blur / 3.0)));
    // For blur 12, half is 4, and three passes spread the edge by 12 pixels, as far as the box was
    // inset.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, half, true);
        boxBlur(alpha, half, false);
    }
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter p(&shadow);
    p.drawImage(0, 0, alpha);
    // SourceIn takes the new colour but multiplies it by the mask: with a colour alpha of 80, full
    // coverage gives 80 and half coverage about 40.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shadow.rect(), color);
    return shadow;
}

void SoftShadow::paint(QPainter *painter)
{
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
    // A null image has the size 0 by 0, so a cache emptied by a property change fails this test
    // just as a resized item does.
    if (m_cache.size() != pixels)
        m_cache = render(pixels, m_radius * scale, m_blur * scale, m_color);
    if (!m_cache.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), m_cache);
}
