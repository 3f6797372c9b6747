#include "ui/color_scheme.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// D65 white point.
constexpr double kXn = 0.95047;
constexpr double kYn = 1.0;
constexpr double kZn = 1.08883;

struct Lab
{
    double l;
    double a;
    double b;
};

double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double fromLinear(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double labF(double t)
{
    constexpr double d = 6.0 / 29.0;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}

double labFInverse(double t)
{
    constexpr double d = 6.0 / 29.0;
    return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

Lab toLab(const QColor &color)
{
    const double r = toLinear(color.redF());
    const double g = toLinear(color.greenF());
    const double b = toLinear(color.blueF());
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kXn);
    const double fy = labF(y / kYn);
    const double fz = labF(z / kZn);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// The sRGB colour of a Lab value; false when it lies outside sRGB.
bool fromLab(const Lab &lab, QColor &out)
{
    const double fy = (lab.l + 16) / 116;
    const double x = kXn * labFInverse(fy + lab.a / 500);
    const double y = kYn * labFInverse(fy);
    const double z = kZn * labFInverse(fy - lab.b / 200);
    const double rgb[3] = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
                           -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                           0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
    constexpr double slack = 1e-4;
    double channel[3];
    for (int i = 0; i < 3; ++i) {
        if (rgb[i] < -slack || rgb[i] > 1 + slack)
            return false;
        channel[i] = std::clamp(fromLinear(std::clamp(rgb[i], 0.0, 1.0)), 0.0, 1.0);
    }
    out = QColor::fromRgbF(float(channel[0]), float(channel[1]), float(channel[2]));
    return true;
}

// Chroma of the palettes besides the accent's own, as in Material 3's tonal palettes.
constexpr double kSecondaryChroma = 16;
constexpr double kNeutralChroma = 4;
constexpr double kNeutralVariantChroma = 8;

} // namespace

double lightness(const QColor &color)
{
    return toLab(color).l;
}

QColor toneOf(const QColor &seed, double tone, double maxChroma)
{
    const Lab lab = toLab(seed);
    const double hue = std::atan2(lab.b, lab.a);
    double chroma = std::min(std::hypot(lab.a, lab.b), maxChroma);
    QColor result;
    // Lower the chroma until the colour exists; grey always does.
    for (int step = 0; step < 200; ++step) {
        if (fromLab({tone, chroma * std::cos(hue), chroma * std::sin(hue)}, result))
            return result;
        chroma *= 0.97;
    }
    fromLab({tone, 0, 0}, result);
    return result;
}

ColorScheme schemeFromSeed(const QColor &seed, bool dark)
{
    enum Palette { Primary, Secondary, Neutral, Variant };
    struct Role
    {
        QColor ColorScheme::*field;
        Palette palette;
        double lightTone;
        double darkTone;
    };
    static const Role roles[] = {
        {&ColorScheme::primary, Primary, 40, 80},
        {&ColorScheme::onPrimary, Primary, 100, 20},
        {&ColorScheme::primaryContainer, Primary, 90, 30},
        {&ColorScheme::onPrimaryContainer, Primary, 10, 90},
        {&ColorScheme::secondaryContainer, Secondary, 90, 30},
        {&ColorScheme::onSecondaryContainer, Secondary, 10, 90},
        {&ColorScheme::surface, Neutral, 98, 6},
        {&ColorScheme::onSurface, Neutral, 10, 90},
        {&ColorScheme::onSurfaceVariant, Variant, 30, 80},
        {&ColorScheme::surfaceContainerHighest, Neutral, 90, 22},
        {&ColorScheme::outline, Variant, 50, 60},
        {&ColorScheme::outlineVariant, Variant, 80, 30},
        {&ColorScheme::inverseSurface, Neutral, 20, 90},
        {&ColorScheme::inverseOnSurface, Neutral, 95, 20},
    };
    const Lab lab = toLab(seed);
    const double chroma[] = {std::max(std::hypot(lab.a, lab.b), 48.0), kSecondaryChroma, kNeutralChroma,
                             kNeutralVariantChroma};

    ColorScheme s;
    for (const Role &role : roles)
        s.*role.field = toneOf(seed, dark ? role.darkTone : role.lightTone, chroma[role.palette]);
    setErrorRoles(s, dark);
    return s;
}

} // namespace ui
