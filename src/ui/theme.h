/*
 * Keeps the target scheme apart from the colours on show, so that screens can follow a fade. Each
 * colour getter looks its role up in m_current, which step updates from m_from and m_scheme while
 * m_fade runs. scheme and dark read the target directly and change at once. The two signals mirror
 * this split: schemeChanged stands for the target, changed for the colours.
 */
#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QVariantAnimation>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The theme in use, for every screen (singleton `Theme`). The root sets `scheme` to the theme of
// the chosen brightness and accent (Brand.theme); every colour then moves to its new value over
// 200 ms, in one animation.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QVariantMap scheme READ scheme WRITE setScheme NOTIFY schemeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY schemeChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY changed)
    Q_PROPERTY(QColor field READ field NOTIFY changed)
    Q_PROPERTY(QColor fieldBorder READ fieldBorder NOTIFY changed)
    Q_PROPERTY(QColor navigation READ navigation NOTIFY changed)
    Q_PROPERTY(QColor navIndicator READ navIndicator NOTIFY changed)

public:
    static constexpr int kFadeMs = 200;

    explicit Theme(QObject *parent = nullptr);

    QVariantMap scheme() const { return m_scheme; }
    // The first scheme applies at once; later ones fade in.
    void setScheme(const QVariantMap &scheme);
    // Flips when the fade starts, ahead of the colours; a scheme without this entry counts as
    // light.
    bool dark() const { return m_scheme.value(QStringLiteral("dark")).toBool(); }

    // The text in each getter must match a key of the scheme map exactly; a role that no scheme
    // has supplied gives an invalid QColor.
    QColor primary() const { return colour("primary"); }
    QColor onPrimary() const { return colour("onPrimary"); }
    QColor primaryContainer() const { return colour("primaryContainer"); }
    QColor onPrimaryContainer() const { return colour("onPrimaryContainer"); }
    QColor secondaryContainer() const { return colour("secondaryContainer"); }
    QColor onSecondaryContainer() const { return colour("onSecondaryContainer"); }
    QColor surface() const { return colour("surface"); }
    QColor onSurface() const { return colour("onSurface"); }
    QColor onSurfaceVariant() const { return colour("onSurfaceVariant"); }
    QColor surfaceContainerHighest() const { return colour("surfaceContainerHighest"); }
    QColor outline() const { return colour("outline"); }
    QColor outlineVariant() const { return colour("outlineVariant"); }
    QColor inverseSurface() const { return colour("inverseSurface"); }
    QColor inverseOnSurface() const { return colour("inverseOnSurface"); }
    QColor error() const { return colour("error"); }
    QColor onError() const { return colour("onError"); }
    QColor card() const { return colour("card"); }
    QColor cardBorder() const { return colour("cardBorder"); }
    QColor field() const { return colour("field"); }
    QColor fieldBorder() const { return colour("fieldBorder"); }
    QColor navigation() const { return colour("navigation"); }
    QColor navIndicator() const { return colour("navIndicator"); }

signals:
    // Emitted once for each scheme that differs from the last, before its first colour step;
    // setting an equal map emits nothing.
    void schemeChanged();
    // Emitted by every step for all roles together, so a binding on one colour is read again even
    // when that colour stays the same.
    void changed();

private:
    QColor colour(const char *role) const { return m_current.value(QLatin1String(role)); }
    // Progress runs from 0 to 1: a red of 0.2 heading for 0.6 shows 0.3 at 0.25. At 1 the target
    // itself is stored, free of rounding.
    void step(double progress);

    QVariantMap m_scheme;
    // Stays fixed during a fade; mixing from m_current instead would add each step on top of the
    // last and bend the timing.
    QHash<QString, QColor> m_from;
    // Holds only entries of type QColor. A role that a newer scheme leaves out keeps its last
    // colour.
    QHash<QString, QColor> m_current;
    QVariantAnimation m_fade;
};
