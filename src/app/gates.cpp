/*
 * Turns plain values into the window's and the tray's choices, keeping nothing between calls, so
 * equal input gives equal answers. Where several conditions hold at once, the order of the tests
 * decides. trayTooltip() translates its text itself, while trayConnectKey() and endedNotice()
 * return keys for the caller to look up.
 */
#include "app/gates.h"

#include "i18n/catalogue.h"

namespace gates {

namespace {
constexpr double kRailFrom = 720;
}

Screen chooseScreen(const Inputs &in)
{
    if (in.starting)
        return Screen::Start;
    // Without a backend there is nothing to log in to, so this gate is skipped. Once dismissed,
    // the later tests still apply.
    if (in.hasBackend && !in.loggedIn && !in.welcomeDismissed)
        return Screen::Welcome;
    if (in.needsPayment || in.upgrade || in.hasOrder)
        return Screen::Plans;
    return Screen::Tabs;
}

bool plansClosable(const Inputs &in)
{
    return !in.needsPayment;
}

QString screenName(Screen screen)
{
    switch (screen) {
    case Screen::Start:
        return QStringLiteral("start");
    case Screen::Welcome:
        return QStringLiteral("welcome");
    case Screen::Plans:
        return QStringLiteral("plans");
    case Screen::Tabs:
        return QStringLiteral("tabs");
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new screen lacks a name.
    return QStringLiteral("tabs");
}

bool usesRail(double width)
{
    // The limit itself belongs to the rail: 720 uses it, 719.5 does not.
    return width >= kRailFrom;
}

CloseAction closeAction(bool trayAvailable)
{
    return trayAvailable ? CloseAction::Hide : CloseAction::Quit;
}

QString trayTooltip(CoreStatus status, const QString &lang, const QString &problem, int reconnectAttempt)
{
    if (problem == u"proxy_not_restored")
        return QStringLiteral("Tarn VPN - ") + i18n::tr(lang, QStringLiteral("tray_proxy_not_restored"));
    // Being connected outranks a leftover attempt count, but not the proxy problem tested before.
    if (reconnectAttempt > 0 && status != CoreStatus::connected)
        return QStringLiteral("Tarn VPN - ") +
               i18n::tr(lang, QStringLiteral("status_reconnecting"))
                   .replace(QStringLiteral("{n}"), QString::number(reconnectAttempt));
    const char *key = status == CoreStatus::connected ? "status_connected" : "status_disconnected";
    return QStringLiteral("Tarn VPN - ") + i18n::tr(lang, QString::fromLatin1(key));
}

QString trayConnectKey(CoreStatus status)
{
    return status == CoreStatus::connected || status == CoreStatus::connecting
               ? QStringLiteral("btn_disconnect")
               : QStringLiteral("btn_connect");
}

std::optional<QString> endedNotice(CoreStatus before, CoreStatus now, bool busy, bool loggedIn)
{
    // Only leaving the connected state can give a notice. An error is reported even while busy; a
    // plain disconnect while busy counts as the user's own. Connected to disconnected, not busy
    // and logged out, gives "tray_lost_account".
    if (before != CoreStatus::connected || now == CoreStatus::connected)
        return std::nullopt;
    if (now == CoreStatus::error)
        return QStringLiteral("tray_lost_engine");
    if (now == CoreStatus::disconnected && !busy)
        return loggedIn ? QStringLiteral("tray_lost") : QStringLiteral("tray_lost_account");
    return std::nullopt;
}

} // namespace gates
