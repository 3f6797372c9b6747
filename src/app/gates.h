#pragma once

#include "core/core_status.h"

#include <QString>

#include <optional>

// The root window's pure decisions: which screen fills the window, which navigation shows, what
// the close button does, what the tray says. Kept free of Qt Quick so they can be checked in a table.
namespace gates {

enum class Screen { Start, Welcome, Plans, Tabs };

struct Inputs
{
    bool starting = false;         // the first account refresh is still running
    bool hasBackend = false;       // a backend address is configured
    bool loggedIn = false;         // the backend client holds a token
    bool welcomeDismissed = false; // the user left the welcome screen for the settings
    bool needsPayment = false;     // logged in and the plan is not active
    bool upgrade = false;          // the user asked for the plans screen
    bool hasOrder = false;         // an order is being paid
};

// In order: the start view while starting; the welcome gate; the paywall gate; the tabs.
Screen chooseScreen(const Inputs &in);
// The plans screen offers a way back only while nothing needs paying.
bool plansClosable(const Inputs &in);
QString screenName(Screen screen);

// The rail with labels from this width on (logical pixels), the bottom bar below it.
bool usesRail(double width);

enum class CloseAction { Hide, Quit };
// Closing the window hides it to the tray; where there is no tray it could never come back, so it quits.
CloseAction closeAction(bool trayAvailable);

// "Tarn VPN - Connected" while connected, "Tarn VPN - Not connected" in every other state, and
// "Tarn VPN - Reconnecting… (attempt N)" while a reconnect is under way (`reconnectAttempt` N > 0);
// while the system proxy could not be restored (`problem`, AppState.systemNotice), that instead.
QString trayTooltip(CoreStatus status, const QString &lang, const QString &problem = QString(),
                    int reconnectAttempt = 0);
// The catalogue key of the tray menu's connect item, named by what it will do: "btn_disconnect"
// while connected or connecting, "btn_connect" otherwise.
QString trayConnectKey(CoreStatus status);

// The catalogue key of the tray message when a connection ended without the user asking (the
// engine died, or the account was signed out elsewhere); none when the user caused it or it did
// not end. `busy` tells that a user action was running when the status changed.
std::optional<QString> endedNotice(CoreStatus before, CoreStatus now, bool busy, bool loggedIn);

} // namespace gates
