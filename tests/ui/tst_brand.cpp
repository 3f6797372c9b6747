// The theme table: the stored accent clamped into the seven colours, the theme mode matched
// exactly, and themes grown from every accent that keep the fixed surfaces, keep the accent's hue
// and stay readable.
#include "ui/accent_schemes.h"
#include "ui/brand.h"
#include "ui/color_scheme.h"

#include <QTest>

#include <cmath>

namespace {

double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double hueDegrees(const QColor &c)
{
    // The hue of the HSL model is enough to tell that a tone kept its colour.
    return c.toHsl().hslHueF() * 360;
}

QColor role(const QVariantMap &theme, const char *name)
{
    return theme.value(QLatin1String(name)).value<QColor>();
}

} // namespace

class TestBrand : public QObject
{
    Q_OBJECT

private slots:
    void accentClamped_data();
    void accentClamped();
    void modeMatching_data();
    void modeMatching();
    void themes_data();
    void themes();
    void builtInSchemes_data();
    void builtInSchemes();
    void otherAccentGrown();
};

void TestBrand::accentClamped_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("colour");
    QTest::newRow("unset reads as 0: indigo") << 0 << "#4f46e5";
    QTest::newRow("-3: indigo") << -3 << "#4f46e5";
    QTest::newRow("1: violet") << 1 << "#7c3aed";
    QTest::newRow("2: cyan") << 2 << "#0891b2";
    QTest::newRow("3: green") << 3 << "#059669";
    QTest::newRow("4: amber") << 4 << "#d97706";
    QTest::newRow("5: pink") << 5 << "#db2777";
    QTest::newRow("6: slate") << 6 << "#475569";
    QTest::newRow("9: slate") << 9 << "#475569";
}

void TestBrand::accentClamped()
{
    QFETCH(int, stored);
    QFETCH(QString, colour);
    QCOMPARE(Brand::accentColor(stored).name(), colour);
}

void TestBrand::modeMatching_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("systemDark");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light, system dark") << "light" << true << false;
    QTest::newRow("dark, system light") << "dark" << false << true;
    QTest::newRow("system follows light") << "system" << false << false;
    QTest::newRow("system follows dark") << "system" << true << true;
    QTest::newRow("\"Dark\" follows the system") << "Dark" << false << false;
    QTest::newRow("\"LIGHT\" follows the system") << "LIGHT" << true << true;
    QTest::newRow("empty follows the system") << "" << true << true;
}

void TestBrand::modeMatching()
{
    QFETCH(QString, mode);
    QFETCH(bool, systemDark);
    QFETCH(bool, dark);
    QCOMPARE(Brand::isDark(mode, systemDark), dark);
}

void TestBrand::themes_data()
{
    QTest::addColumn<int>("accent");
    QTest::addColumn<bool>("dark");
    for (int accent = 0; accent < Brand::kAccentCount; ++accent) {
        QTest::addRow("%s light", qPrintable(Brand::accentColor(accent).name())) << accent << false;
        QTest::addRow("%s dark", qPrintable(Brand::accentColor(accent).name())) << accent << true;
    }
}

void TestBrand::themes()
{
    QFETCH(int, accent);
    QFETCH(bool, dark);
    const QColor seed = Brand::accentColor(accent);
    const QVariantMap theme = Brand::theme(dark ? QStringLiteral("dark") : QStringLiteral("light"), seed);

    QCOMPARE(theme.value("dark").toBool(), dark);
    // The fixed colours of each brightness.
    const QStringList fixed =
        dark ? QStringList{"#0f1020", "#191a2e", "#272844", "#191a2e", "#272844", "#131427"}
             : QStringList{"#f7f7fc", "#ffffff", "#e8e8f2", "#ffffff", "#e0e0ec", "#ffffff"};
    const QStringList names{"surface", "card", "cardBorder", "field", "fieldBorder", "navigation"};
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(role(theme, qPrintable(names[i])).name(), fixed[i]);
    QVERIFY(qAbs(role(theme, "navIndicator").alphaF() - 0.15f) < 0.001f);
    QCOMPARE(role(theme, "navIndicator").rgb(), role(theme, "primary").rgb());

    // The accent's hue carries into the primary colour; light themes put it at mid tone, dark ones light.
    const QColor primary = role(theme, "primary");
    const double hueGap = std::abs(hueDegrees(primary) - hueDegrees(seed));
    QVERIFY2(std::min(hueGap, 360 - hueGap) < 15, qPrintable(primary.name()));
    QVERIFY2(dark ? ui::lightness(primary) > 70 : ui::lightness(primary) < 50, qPrintable(primary.name()));

    // Readable pairs (WCAG AA for text).
    const QList<std::pair<const char *, const char *>> pairs = {
        {"onPrimary", "primary"},
        {"onSurface", "surface"},
        {"onSurfaceVariant", "surface"},
        {"onSurface", "card"},
        {"onPrimaryContainer", "primaryContainer"},
        {"onSecondaryContainer", "secondaryContainer"},
        {"inverseOnSurface", "inverseSurface"},
        {"error", "surface"},
        {"onError", "error"},
        {"primary", "surface"}};
    for (const auto &[text, ground] : pairs) {
        const double ratio = contrast(role(theme, text), role(theme, ground));
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3").arg(text, ground).arg(ratio)));
    }
}

// The table of the built-in accents' schemes is what schemeFromSeed grows, exactly, and ends
// with the accents.
void TestBrand::builtInSchemes_data()
{
    themes_data();
}

void TestBrand::builtInSchemes()
{
    QFETCH(int, accent);
    QFETCH(bool, dark);
    const std::optional<ui::ColorScheme> table = ui::builtInScheme(accent, dark);
    QVERIFY(table);
    const ui::ColorScheme grown = ui::schemeFromSeed(Brand::accentColor(accent), dark);
    const std::pair<const char *, QColor ui::ColorScheme::*> fields[] = {
        {"primary", &ui::ColorScheme::primary},
        {"onPrimary", &ui::ColorScheme::onPrimary},
        {"primaryContainer", &ui::ColorScheme::primaryContainer},
        {"onPrimaryContainer", &ui::ColorScheme::onPrimaryContainer},
        {"secondaryContainer", &ui::ColorScheme::secondaryContainer},
        {"onSecondaryContainer", &ui::ColorScheme::onSecondaryContainer},
        {"surface", &ui::ColorScheme::surface},
        {"onSurface", &ui::ColorScheme::onSurface},
        {"onSurfaceVariant", &ui::ColorScheme::onSurfaceVariant},
        {"surfaceContainerHighest", &ui::ColorScheme::surfaceContainerHighest},
        {"outline", &ui::ColorScheme::outline},
        {"outlineVariant", &ui::ColorScheme::outlineVariant},
        {"inverseSurface", &ui::ColorScheme::inverseSurface},
        {"inverseOnSurface", &ui::ColorScheme::inverseOnSurface},
        {"error", &ui::ColorScheme::error},
        {"onError", &ui::ColorScheme::onError}};
    for (const auto &[name, field] : fields)
        QVERIFY2((*table).*field == grown.*field, name);
    QVERIFY(!ui::builtInScheme(-1, dark));
    QVERIFY(!ui::builtInScheme(Brand::kAccentCount, dark));
}

// An accent that is not one of the seven is still grown.
void TestBrand::otherAccentGrown()
{
    const QColor seed(0x12, 0x80, 0x40);
    const QVariantMap theme = Brand::theme(QStringLiteral("light"), seed);
    QCOMPARE(role(theme, "primary"), ui::schemeFromSeed(seed, false).primary);
    QCOMPARE(role(theme, "outline"), ui::schemeFromSeed(seed, false).outline);
}

QTEST_GUILESS_MAIN(TestBrand)
#include "tst_brand.moc"
