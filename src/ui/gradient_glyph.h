#pragma once

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One character of an icon font painted with a diagonal gradient (top-left to bottom-right), as
// the idle connect button's power sign: a Text item can only take one colour.
class GradientGlyph : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph NOTIFY changed)
    Q_PROPERTY(QString family READ family WRITE setFamily NOTIFY changed)
    // [{position, color}, …]
    Q_PROPERTY(QVariantList stops READ stops WRITE setStops NOTIFY changed)

public:
    explicit GradientGlyph(QQuickItem *parent = nullptr);

    QString glyph() const { return m_glyph; }
    void setGlyph(const QString &glyph);
    QString family() const { return m_family; }
    void setFamily(const QString &family);
    QVariantList stops() const { return m_stops; }
    void setStops(const QVariantList &stops);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    QString m_glyph;
    QString m_family;
    QVariantList m_stops;
};
