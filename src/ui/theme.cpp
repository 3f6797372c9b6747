/*
 * Moves the shown colours from one scheme to the next. setScheme stores the target and a snapshot
 * of the current colours, and step mixes the two as m_fade runs. The constructor sets a light
 * scheme, so there are colours before the root assigns its own.
 */
#include "ui/theme.h"

#include "ui/brand.h"

namespace {

QColor mix(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

} // namespace

Theme::Theme(QObject *parent)
    : QObject(parent)
{
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(kFadeMs);
    connect(&m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { step(value.toDouble()); });
    setScheme(Brand::theme(QStringLiteral("light"), Brand::accentColor(0)));
}

void Theme::setScheme(const QVariantMap &scheme)
{
    if (scheme == m_scheme)
        return;
    const bool first = m_scheme.isEmpty();
    m_scheme = scheme;
    // Starting from the colours on show lets a new scheme interrupt a running fade without a jump.
    m_from = m_current;
    emit schemeChanged();
    m_fade.stop();
    if (first) {
        step(1.0);
        return;
    }
    m_fade.start();
}

void Theme::step(double progress)
{
    for (auto it = m_scheme.cbegin(); it != m_scheme.cend(); ++it) {
        if (it.value().metaType() != QMetaType::fromType<QColor>())
            continue;
        const QColor to = it.value().value<QColor>();
        // A role with no earlier colour starts at its target and so does not fade.
        const QColor from = m_from.value(it.key(), to);
        m_current.insert(it.key(), progress >= 1.0 ? to : mix(from, to, progress));
    }
    emit changed();
}
