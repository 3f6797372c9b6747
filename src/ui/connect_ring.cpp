#include "ui/connect_ring.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>

ConnectRing::ConnectRing(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ConnectRing::setSpinning(bool spinning)
{
    setLookInputs(spinning, m_connected);
}

void ConnectRing::setConnected(bool connected)
{
    setLookInputs(m_spinning, connected);
}

void ConnectRing::setLookInputs(bool spinning, bool connected)
{
    if (spinning == m_spinning && connected == m_connected)
        return;
    const Look before = look();
    m_spinning = spinning;
    m_connected = connected;
    if (look() != before)
        update();
    emit lookChanged();
}

ConnectRing::Look ConnectRing::look() const
{
    if (m_spinning)
        return Look::Spinning;
    return m_connected ? Look::Connected : Look::Idle;
}

QImage ConnectRing::fill(Look look, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF box(0, 0, pixels, pixels);
    QBrush brush;
    if (look == Look::Spinning) {
        // Qt's sweep runs counter-clockwise; the colours are laid out so that, read clockwise from
        // three o'clock, they go transparent, cyan, violet, with the violet head leading a
        // clockwise turn.
        QConicalGradient sweep(box.center(), 0);
        sweep.setColorAt(0.0, QColor(0x7C, 0x3A, 0xED));
        sweep.setColorAt(0.5, QColor(0x06, 0xB6, 0xD4));
        sweep.setColorAt(1.0, QColor(0x06, 0xB6, 0xD4, 0));
        brush = QBrush(sweep);
    } else {
        QLinearGradient diagonal(box.topLeft(), box.bottomRight());
        if (look == Look::Connected) {
            diagonal.setColorAt(0.0, QColor(0x10, 0xB9, 0x81));
            diagonal.setColorAt(1.0, QColor(0x06, 0xB6, 0xD4));
        } else {
            diagonal.setColorAt(0.0, QColor(0x7C, 0x3A, 0xED));
            diagonal.setColorAt(0.55, QColor(0x4F, 0x46, 0xE5));
            diagonal.setColorAt(1.0, QColor(0x06, 0xB6, 0xD4));
        }
        brush = QBrush(diagonal);
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawEllipse(box);
    return image;
}

void ConnectRing::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int pixels = int(std::ceil(side * ratio));
    const quint64 key = (quint64(pixels) << 2) | quint64(look());
    auto cached = m_fills.constFind(key);
    if (cached == m_fills.constEnd()) {
        cached = m_fills.insert(key, fill(look(), pixels));
        ++m_fillsPainted;
    }
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, *cached);
}
