#pragma once

#include "core/core_status.h"
#include "models/plan_info.h"
#include "models/user_info.h"

#include <QList>
#include <QString>

#include <optional>

// The home screen's decisions, apart from any drawing: pure functions of what the application
// state holds. Texts are looked up in `lang` with the placeholders filled.
namespace ui {

enum class PlanState { premium, trial, expired };

// premium: plan "vip" and active; trial: otherwise active; expired: not active.
PlanState planState(const UserInfo &user);
QString planStateName(PlanState state); // "premium", "trial", "expired"

// The smallest price of 30 days over the plans, in yuan (price / 100 / (days / 30), real division).
// A plan without a positive number of days or price, or whose price comes out not finite, is
// skipped; none when no plan is left.
std::optional<double> smallestMonthlyPrice(const QList<PlanInfo> &plans);

// The trial banner's title: "Free trial: last day" on the last day (0 days left), the days left
// otherwise. A trial without an expiry date has no last day: it reads "Free trial".
QString trialTitle(const QString &lang, std::optional<int> daysLeft);
// The banner's price line, "Premium from ¥16.4/month"; empty when no plan gives a price.
QString trialPriceLine(const QString &lang, const QList<PlanInfo> &plans);
// The plan tile's small line: "Valid until 2025-03-07", with "  ·  12 days left" while active;
// empty without an expiry date.
QString planExpiryLine(const QString &lang, const UserInfo &user, std::optional<int> daysLeft);

// The dashboard flows in two columns from 640 pixels of width on, 12 pixels apart.
int tileColumns(qreal width);
qreal tileWidth(qreal width);

// The mode and route toggles take a choice only while neither connected nor connecting.
bool togglesAcceptTaps(CoreStatus status);

// What a tap on the connect button does. It connects or disconnects when a server can be connected
// to or a tunnel is up or coming up. When nothing can be connected to (no server is known, as when
// the backend was blocked at start), it refreshes the account loudly so the user sees why, unless
// an action is already running; only then it does nothing.
enum class ConnectTap { toggle, refreshAccount, none };
ConnectTap connectTap(CoreStatus status, bool canConnect, bool busy);
QString connectTapName(ConnectTap tap); // "toggle", "refreshAccount", "none"
// The button's accessible name: "Disconnect" while a tap would disconnect, else "Connect".
QString connectButtonName(const QString &lang, CoreStatus status);

// The status line's catalogue key. An engine that ended by itself after it had connected reads as
// a lost connection ("VPN stopped unexpectedly"), not as a failed start.
QString statusKey(CoreStatus status, bool stoppedUnexpectedly);

// The line under the status: the error code's message first, else the engine-failed text in the
// error state of a failed start; empty when there is nothing to say (the status line already says
// that a running engine stopped).
QString errorLine(const QString &lang, const std::optional<QString> &error, CoreStatus status,
                  bool stoppedUnexpectedly = false);

// "disconnected", "connecting", "connected" or "error", as AppState.status gives it; none for any
// other text.
std::optional<CoreStatus> statusFromName(const QString &name);

} // namespace ui
