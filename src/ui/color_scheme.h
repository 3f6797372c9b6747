#pragma once

#include <QColor>

// The colour roles the screens use, derived from one accent colour in the manner of Material 3:
// every role is a tone (perceived lightness) of a palette that keeps the accent's hue.
namespace ui {

struct ColorScheme
{
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor inverseOnSurface;
    QColor error;
    QColor onError;
};

// Material 3's error colours are fixed, not grown from the accent.
inline void setErrorRoles(ColorScheme &s, bool dark)
{
    s.error = dark ? QColor(0xFF, 0xB4, 0xAB) : QColor(0xBA, 0x1A, 0x1A);
    s.onError = dark ? QColor(0x69, 0x00, 0x05) : QColor(0xFF, 0xFF, 0xFF);
}

// The scheme of one brightness grown from a seed colour.
ColorScheme schemeFromSeed(const QColor &seed, bool dark);

// The colour with the seed's hue at a given tone (CIE L*, 0 black to 100 white) and at most the
// given chroma, reduced until it fits into sRGB.
QColor toneOf(const QColor &seed, double tone, double maxChroma);

// CIE L* of a colour: 0 for black, 100 for white.
double lightness(const QColor &color);

} // namespace ui
