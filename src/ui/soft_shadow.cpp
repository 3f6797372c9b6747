#include "ui/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Three box passes of this half width come close to a Gaussian whose spread reaches about `blur`.
int halfWidthFor(qreal blur)
{
    return std::max(1, int(std::lround(blur / 3.0)));
}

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
    : ImageItem(parent)
{
    connect(this, &SoftShadow::changed, this, &SoftShadow::redraw);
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
    const int half = halfWidthFor(blur);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, half, true);
        boxBlur(alpha, half, false);
    }
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter p(&shadow);
    p.drawImage(0, 0, alpha);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shadow.rect(), color);
    return shadow;
}

int SoftShadow::cornerOf(qreal radius, qreal blur)
{
    // A point this far in sees, through the blur's reach, only the straight part of the side (and
    // one pixel more, so that the stretched line's neighbours do too).
    return int(std::ceil(radius + blur + 3 * halfWidthFor(blur))) + 1;
}

QImage SoftShadow::renderImage(QSize pixels, qreal scale) const
{
    const_cast<SoftShadow *>(this)->m_scale = scale;
    const int corner = cornerOf(m_radius * scale, m_blur * scale);
    const int side = 2 * corner + 1;
    const QSize drawn(std::min(pixels.width(), side), std::min(pixels.height(), side));
    return render(drawn, m_radius * scale, m_blur * scale, m_color);
}

QSGNode *SoftShadow::placeImage(QSGNode *old, QSGTexture *texture)
{
    if (old && !texture)
        return old;
    QSGNode *root = old ? old : new QSGNode;
    while (QSGNode *child = root->firstChild()) {
        root->removeChildNode(child);
        delete child;
    }
    // Pieces along each axis: the whole length when the picture has it all, else the start, the
    // one line stretched over the middle, the end (in device pixels of the picture and the item).
    struct Piece
    {
        int from, length;
        qreal to, span;
    };
    const auto pieces = [](int drawn, qreal item) -> QList<Piece> {
        if (drawn >= item)
            return {{0, drawn, 0, item}};
        const int corner = drawn / 2;
        return {{0, corner, 0, qreal(corner)},
                {corner, 1, qreal(corner), item - 2 * corner},
                {corner + 1, corner, item - corner, qreal(corner)}};
    };
    const QSize drawn = texture->textureSize();
    const qreal scale = m_scale;
    bool owner = true;
    for (const Piece &row : pieces(drawn.height(), height() * scale)) {
        for (const Piece &column : pieces(drawn.width(), width() * scale)) {
            QSGImageNode *node = window()->createImageNode();
            node->setTexture(texture);
            // One of the pieces deletes the picture with it; they all go together.
            node->setOwnsTexture(owner);
            owner = false;
            // Stretching a line that does not change needs no smoothing, whose scaling in the
            // software renderer would start threads of its own.
            node->setFiltering(QSGTexture::Nearest);
            node->setSourceRect(QRectF(column.from, row.from, column.length, row.length));
            node->setRect(QRectF(column.to / scale, row.to / scale, column.span / scale, row.span / scale));
            root->appendChildNode(node);
        }
    }
    return root;
}
