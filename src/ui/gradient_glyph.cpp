#include "ui/gradient_glyph.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

GradientGlyph::GradientGlyph(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &GradientGlyph::changed, this, [this]() { update(); });
}

void GradientGlyph::setGlyph(const QString &glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    emit changed();
}

void GradientGlyph::setFamily(const QString &family)
{
    if (family == m_family)
        return;
    m_family = family;
    emit changed();
}

void GradientGlyph::setStops(const QVariantList &stops)
{
    if (stops == m_stops)
        return;
    m_stops = stops;
    emit changed();
}

void GradientGlyph::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty() || m_glyph.isEmpty())
        return;
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    for (const QVariant &entry : std::as_const(m_stops)) {
        const QVariantMap stop = entry.toMap();
        gradient.setColorAt(std::clamp(stop.value(QStringLiteral("position")).toDouble(), 0.0, 1.0),
                            stop.value(QStringLiteral("color")).value<QColor>());
    }
    QFont font(m_family);
    font.setPixelSize(int(std::min(box.width(), box.height())));
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(font);
    painter->setPen(QPen(QBrush(gradient), 1));
    painter->drawText(box, Qt::AlignCenter, m_glyph);
}
