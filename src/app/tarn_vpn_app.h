#pragma once

#include "app/gates.h"

#include <QObject>
#include <QPointer>
#include <QString>

class AppState;

// The root of the interface as QML sees it (singleton `App`): which screen fills the window, the
// selected tab, and the flags of this run (upgrade asked, welcome left for the settings). Nothing
// here is stored; every start begins on the first tab with both flags off.
class TarnVpnApp : public QObject
{
    Q_OBJECT

    // "start", "welcome", "plans" or "tabs".
    Q_PROPERTY(QString screen READ screen NOTIFY changed)
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY changed)
    Q_PROPERTY(bool plansClosable READ plansClosable NOTIFY changed)
    // The operating system's own light/dark setting; light where it cannot be read.
    Q_PROPERTY(bool systemDark READ systemDark NOTIFY systemDarkChanged)

public:
    static constexpr int kTabCount = 5;
    static constexpr int kSettingsTab = 4;

    explicit TarnVpnApp(AppState *state, QObject *parent = nullptr);

    gates::Screen screenKind() const { return m_screen; }
    QString screen() const { return gates::screenName(m_screen); }
    int selectedTab() const { return m_selectedTab; }
    bool plansClosable() const { return m_plansClosable; }
    bool systemDark() const { return m_systemDark; }
    void setSystemDark(bool dark);

    // Selects a tab; out-of-range indexes are ignored. Moving on to another tab or screen dismisses
    // the failure of an action started on the one left.
    Q_INVOKABLE void go(int tab);
    // From the home and account screens: shows the plans screen, closable.
    Q_INVOKABLE void upgrade();
    // The plans screen's close action; an order being paid keeps the plans screen up.
    Q_INVOKABLE void closePlans();
    // The welcome screen's settings button: the welcome does not come back during this run.
    Q_INVOKABLE void dismissWelcome();
    Q_INVOKABLE static bool usesRail(double width) { return gates::usesRail(width); }

signals:
    void changed();
    void systemDarkChanged();

private:
    gates::Inputs inputs() const;
    // Re-decides the screen; tells QML only when something it shows changed.
    void update(bool force = false);

    QPointer<AppState> m_state;
    gates::Screen m_screen = gates::Screen::Start;
    int m_selectedTab = 0;
    bool m_upgrade = false;
    bool m_welcomeDismissed = false;
    bool m_plansClosable = true;
    bool m_systemDark = false;
};
