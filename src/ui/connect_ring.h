#pragma once

#include <QHash>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The connect button's ring: a disc filled with one of three gradients. While `spinning`, a sweep
// from transparent through cyan to violet over the full turn (the page turns the item, so the
// sweep circles like a comet); else while `connected`, the green gradient; else the brand gradient.
// Each fill is painted once per size into an image and reused: turning the ring costs no painting.
class ConnectRing : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool spinning READ spinning WRITE setSpinning NOTIFY lookChanged)
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY lookChanged)
    Q_PROPERTY(Look look READ look NOTIFY lookChanged)

public:
    enum class Look { Idle, Spinning, Connected };
    Q_ENUM(Look)

    explicit ConnectRing(QQuickItem *parent = nullptr);

    bool spinning() const { return m_spinning; }
    void setSpinning(bool spinning);
    bool connected() const { return m_connected; }
    void setConnected(bool connected);
    Look look() const;

    // One fill as a square image of `pixels` a side, transparent outside the disc.
    static QImage fill(Look look, int pixels);
    // How many fills this ring has painted (tests).
    int fillsPainted() const { return m_fillsPainted; }

    void paint(QPainter *painter) override;

signals:
    void lookChanged();

private:
    void setLookInputs(bool spinning, bool connected);

    bool m_spinning = false;
    bool m_connected = false;
    QHash<quint64, QImage> m_fills; // by look and size
    int m_fillsPainted = 0;
};
