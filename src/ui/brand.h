#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The look of the whole interface: the seven accents, the two themes grown from the chosen accent,
// and the fixed colours, sizes and fonts every screen shares. Pure: nothing here holds state.
class Brand : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QVariantList accentColors READ accentColorList CONSTANT)

    // Colours that carry a meaning on every screen.
    Q_PROPERTY(QColor connectedGreen READ connectedGreen CONSTANT)
    Q_PROPERTY(QColor connectedCyan READ connectedCyan CONSTANT)
    Q_PROPERTY(QColor connectingAmber READ connectingAmber CONSTANT)
    Q_PROPERTY(QColor downloadCyan READ downloadCyan CONSTANT)
    Q_PROPERTY(QColor shadowIndigo READ shadowIndigo CONSTANT)
    // The product's gradient, top-left to bottom-right: colours and their positions.
    Q_PROPERTY(QVariantList brandGradient READ brandGradient CONSTANT)
    Q_PROPERTY(QVariantList connectedGradient READ connectedGradient CONSTANT)

    // Shapes and sizes, in logical pixels.
    Q_PROPERTY(int cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(int buttonRadius READ buttonRadius CONSTANT)
    Q_PROPERTY(int fieldRadius READ fieldRadius CONSTANT)
    Q_PROPERTY(int buttonHeight READ buttonHeight CONSTANT)
    Q_PROPERTY(int gradientButtonHeight READ gradientButtonHeight CONSTANT)
    Q_PROPERTY(int buttonLabelSize READ buttonLabelSize CONSTANT)
    Q_PROPERTY(int navBarHeight READ navBarHeight CONSTANT)
    Q_PROPERTY(int railBreakpoint READ railBreakpoint CONSTANT)
    Q_PROPERTY(int logoRail READ logoRail CONSTANT)
    Q_PROPERTY(int logoHome READ logoHome CONSTANT)
    Q_PROPERTY(int logoWelcome READ logoWelcome CONSTANT)
    Q_PROPERTY(int logoPlans READ logoPlans CONSTANT)
    Q_PROPERTY(int logoSettings READ logoSettings CONSTANT)

    // Type sizes (pixels) of the text styles.
    Q_PROPERTY(int headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(int titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(int titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(int titleSmall READ titleSmall CONSTANT)
    Q_PROPERTY(int bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(int bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(int bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(int labelSmall READ labelSmall CONSTANT)

    // The typeface and, in order, where characters it lacks are taken from.
    Q_PROPERTY(QStringList fontFamilies READ fontFamilies CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QStringList monoFamilies READ monoFamilies CONSTANT)

public:
    static constexpr int kAccentCount = 7;
    static constexpr int kCardRadius = 18;
    static constexpr int kButtonRadius = 14;
    static constexpr int kFieldRadius = 14;
    static constexpr int kButtonHeight = 50;
    static constexpr int kGradientButtonHeight = 52;
    static constexpr int kButtonLabelSize = 16;
    static constexpr int kNavBarHeight = 64;
    static constexpr int kRailBreakpoint = 720;
    static constexpr int kLogoRail = 36;
    static constexpr int kLogoHome = 32;
    static constexpr int kLogoWelcome = 96;
    static constexpr int kLogoPlans = 72;
    static constexpr int kLogoSettings = 28;
    static constexpr int kHeadlineSmall = 24;
    static constexpr int kTitleLarge = 22;
    static constexpr int kTitleMedium = 16;
    static constexpr int kTitleSmall = 14;
    static constexpr int kBodyLarge = 16;
    static constexpr int kBodyMedium = 14;
    static constexpr int kBodySmall = 12;
    static constexpr int kLabelSmall = 11;

    static const QColor kConnectedGreen;
    static const QColor kConnectingAmber;
    static const QColor kDownloadCyan;
    static const QColor kShadowIndigo;

    explicit Brand(QObject *parent = nullptr);

    // The accent colours in picker order.
    static const QList<QColor> &accents();
    // The stored accent index brought into 0..6.
    static int clampAccent(int stored);
    Q_INVOKABLE static QColor accentColor(int stored);

    // "light" and "dark" choose; any other mode, "system" included, follows the system. Exact match.
    Q_INVOKABLE static bool isDark(const QString &themeMode, bool systemDark);

    // A complete theme: the colour roles of the accent for "light" or "dark" (anything else is
    // light), with the fixed surfaces, card, field and navigation colours of that brightness.
    Q_INVOKABLE static QVariantMap theme(const QString &brightness, const QColor &accent);

    static QVariantList brandGradient();
    static QVariantList connectedGradient();
    static QStringList fontFamilies();
    static QString fontFamily() { return fontFamilies().constFirst(); }
    static QStringList monoFamilies();

private:
    static QVariantList accentColorList();
    static QVariantMap makeTheme(bool dark, const QColor &accent);

    // QML readers of the constants above.
    int cardRadius() const { return kCardRadius; }
    int buttonRadius() const { return kButtonRadius; }
    int fieldRadius() const { return kFieldRadius; }
    int buttonHeight() const { return kButtonHeight; }
    int gradientButtonHeight() const { return kGradientButtonHeight; }
    int buttonLabelSize() const { return kButtonLabelSize; }
    int navBarHeight() const { return kNavBarHeight; }
    int railBreakpoint() const { return kRailBreakpoint; }
    int logoRail() const { return kLogoRail; }
    int logoHome() const { return kLogoHome; }
    int logoWelcome() const { return kLogoWelcome; }
    int logoPlans() const { return kLogoPlans; }
    int logoSettings() const { return kLogoSettings; }
    int headlineSmall() const { return kHeadlineSmall; }
    int titleLarge() const { return kTitleLarge; }
    int titleMedium() const { return kTitleMedium; }
    int titleSmall() const { return kTitleSmall; }
    int bodyLarge() const { return kBodyLarge; }
    int bodyMedium() const { return kBodyMedium; }
    int bodySmall() const { return kBodySmall; }
    int labelSmall() const { return kLabelSmall; }
    QColor connectedGreen() const { return kConnectedGreen; }
    QColor connectedCyan() const { return kDownloadCyan; }
    QColor connectingAmber() const { return kConnectingAmber; }
    QColor downloadCyan() const { return kDownloadCyan; }
    QColor shadowIndigo() const { return kShadowIndigo; }
};
