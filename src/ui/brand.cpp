#include "ui/brand.h"

#include "ui/accent_schemes.h"

#include <QHash>

#include <algorithm>

const QColor Brand::kConnectedGreen{0x10, 0xB9, 0x81};
const QColor Brand::kConnectingAmber{0xF5, 0x9E, 0x0B};
const QColor Brand::kDownloadCyan{0x06, 0xB6, 0xD4};
const QColor Brand::kShadowIndigo{0x4F, 0x46, 0xE5};

namespace {

// The colours of one brightness that do not come from the accent.
struct FixedColours
{
    QColor surface;
    QColor card;
    QColor cardBorder;
    QColor field;
    QColor fieldBorder;
    QColor navigation;
};

const FixedColours kLight{QColor(0xF7, 0xF7, 0xFC), QColor(0xFF, 0xFF, 0xFF), QColor(0xE8, 0xE8, 0xF2),
                          QColor(0xFF, 0xFF, 0xFF), QColor(0xE0, 0xE0, 0xEC), QColor(0xFF, 0xFF, 0xFF)};
const FixedColours kDark{QColor(0x0F, 0x10, 0x20), QColor(0x19, 0x1A, 0x2E), QColor(0x27, 0x28, 0x44),
                         QColor(0x19, 0x1A, 0x2E), QColor(0x27, 0x28, 0x44), QColor(0x13, 0x14, 0x27)};

// The selection indicator of the rail and the bar: the primary colour at 15 %.
constexpr double kIndicatorAlpha = 0.15;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QVariantMap stop(double position, const QColor &color)
{
    return {{QStringLiteral("position"), position}, {QStringLiteral("color"), color}};
}

} // namespace

Brand::Brand(QObject *parent)
    : QObject(parent)
{}

const QList<QColor> &Brand::accents()
{
    static const QList<QColor> colours = {
        QColor(0x4F, 0x46, 0xE5), // indigo
        QColor(0x7C, 0x3A, 0xED), // violet
        QColor(0x08, 0x91, 0xB2), // cyan
        QColor(0x05, 0x96, 0x69), // green
        QColor(0xD9, 0x77, 0x06), // amber
        QColor(0xDB, 0x27, 0x77), // pink
        QColor(0x47, 0x55, 0x69), // slate
    };
    return colours;
}

int Brand::clampAccent(int stored)
{
    return std::clamp(stored, 0, kAccentCount - 1);
}

QColor Brand::accentColor(int stored)
{
    return accents().at(clampAccent(stored));
}

bool Brand::isDark(const QString &themeMode, bool systemDark)
{
    if (themeMode == QLatin1String("light"))
        return false;
    if (themeMode == QLatin1String("dark"))
        return true;
    return systemDark;
}

QVariantMap Brand::theme(const QString &brightness, const QColor &accent)
{
    // The root asks again at every change of the state; the answer only depends on these two.
    static QHash<QPair<bool, QRgb>, QVariantMap> made;
    const bool dark = brightness == QLatin1String("dark");
    const auto key = qMakePair(dark, accent.rgba());
    if (const auto it = made.constFind(key); it != made.cend())
        return it.value();
    return made.insert(key, makeTheme(dark, accent)).value();
}

QVariantMap Brand::makeTheme(bool dark, const QColor &accent)
{
    const auto &builtIn = accents();
    const auto found = std::find_if(builtIn.cbegin(), builtIn.cend(),
                                    [&](const QColor &c) { return c.rgba() == accent.rgba(); });
    // value_or would compute the scheme even when the table has it.
    const std::optional<ui::ColorScheme> table = ui::builtInScheme(int(found - builtIn.cbegin()), dark);
    const ui::ColorScheme s = table ? *table : ui::schemeFromSeed(accent, dark);
    const FixedColours &fixed = dark ? kDark : kLight;
    return {
        {QStringLiteral("dark"), dark},
        {QStringLiteral("accent"), accent},
        {QStringLiteral("primary"), s.primary},
        {QStringLiteral("onPrimary"), s.onPrimary},
        {QStringLiteral("primaryContainer"), s.primaryContainer},
        {QStringLiteral("onPrimaryContainer"), s.onPrimaryContainer},
        {QStringLiteral("secondaryContainer"), s.secondaryContainer},
        {QStringLiteral("onSecondaryContainer"), s.onSecondaryContainer},
        {QStringLiteral("surface"), fixed.surface},
        {QStringLiteral("onSurface"), s.onSurface},
        {QStringLiteral("onSurfaceVariant"), s.onSurfaceVariant},
        {QStringLiteral("surfaceContainerHighest"), s.surfaceContainerHighest},
        {QStringLiteral("outline"), s.outline},
        {QStringLiteral("outlineVariant"), s.outlineVariant},
        {QStringLiteral("inverseSurface"), s.inverseSurface},
        {QStringLiteral("inverseOnSurface"), s.inverseOnSurface},
        {QStringLiteral("error"), s.error},
        {QStringLiteral("onError"), s.onError},
        {QStringLiteral("card"), fixed.card},
        {QStringLiteral("cardBorder"), fixed.cardBorder},
        {QStringLiteral("field"), fixed.field},
        {QStringLiteral("fieldBorder"), fixed.fieldBorder},
        {QStringLiteral("navigation"), fixed.navigation},
        {QStringLiteral("navIndicator"), withAlpha(s.primary, kIndicatorAlpha)},
    };
}

QVariantList Brand::brandGradient()
{
    return {stop(0.0, QColor(0x7C, 0x3A, 0xED)), stop(0.55, QColor(0x4F, 0x46, 0xE5)),
            stop(1.0, QColor(0x06, 0xB6, 0xD4))};
}

QVariantList Brand::connectedGradient()
{
    return {stop(0.0, kConnectedGreen), stop(1.0, kDownloadCyan)};
}

QStringList Brand::fontFamilies()
{
    // A Latin face first (Segoe UI on Windows, DejaVu Sans where it is missing): a CJK face first
    // would be loaded, whole, for every text. CJK glyphs come from the faces after it, or from the
    // system's fallback for their script. "Noto Sans CJK SC" is the name the Noto fonts carry where
    // they come as one CJK collection.
    return {QStringLiteral("Segoe UI"),        QStringLiteral("DejaVu Sans"),
            QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"),
            QStringLiteral("Noto Sans SC"),    QStringLiteral("Noto Sans CJK SC")};
}

QStringList Brand::monoFamilies()
{
    return {QStringLiteral("Consolas"), QStringLiteral("Menlo"), QStringLiteral("monospace")};
}

QVariantList Brand::accentColorList()
{
    QVariantList list;
    for (const QColor &colour : accents())
        list.append(colour);
    return list;
}
