/*
 * Turns the application state and this run's own flags into the screen and tab QML shows. State
 * changes, tab choices and flag changes all end in update(), which gathers inputs(), lets gates
 * decide and emits changed. The system's dark setting stays outside that path and has its own
 * signal.
 */
#include "app/tarn_vpn_app.h"

#include "app_state/app_state.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcShell, "tarn.shell")

TarnVpnApp::TarnVpnApp(AppState *state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    connect(state, &AppState::changed, this, [this]() { update(); });
    m_screen = gates::chooseScreen(inputs());
    m_plansClosable = gates::plansClosable(inputs());
    qCInfo(lcShell) << "screen" << screen();
}

gates::Inputs TarnVpnApp::inputs() const
{
    // Once the state is gone, the defaults of gates::Inputs decide the screen.
    gates::Inputs in;
    if (!m_state)
        return in;
    in.starting = m_state->starting();
    in.hasBackend = m_state->hasBackend();
    in.loggedIn = m_state->loggedIn();
    in.welcomeDismissed = m_welcomeDismissed;
    in.needsPayment = m_state->needsPayment();
    in.upgrade = m_upgrade;
    in.hasOrder = m_state->order().has_value();
    return in;
}

void TarnVpnApp::update(bool force)
{
    const gates::Inputs in = inputs();
    const gates::Screen screen = gates::chooseScreen(in);
    const bool closable = gates::plansClosable(in);
    if (!force && screen == m_screen && closable == m_plansClosable)
        return;
    const bool moved = screen != m_screen;
    if (moved)
        qCInfo(lcShell) << "screen" << gates::screenName(screen);
    // Stored before the signal, so bindings that read the properties again get the new values.
    m_screen = screen;
    m_plansClosable = closable;
    emit changed();
    // An action's failure belongs to the screen it was started on.
    if (moved && m_state)
        m_state->dismissError();
}

void TarnVpnApp::setSystemDark(bool dark)
{
    if (dark == m_systemDark)
        return;
    m_systemDark = dark;
    emit systemDarkChanged();
}

void TarnVpnApp::go(int tab)
{
    if (tab < 0 || tab >= kTabCount || tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    // Forced because update() does not compare the tab: going from 0 to 2 on the same screen would
    // otherwise emit nothing.
    update(true);
    if (m_state)
        m_state->dismissError();
}

void TarnVpnApp::upgrade()
{
    m_upgrade = true;
    update();
}

void TarnVpnApp::closePlans()
{
    m_upgrade = false;
    update();
}

void TarnVpnApp::dismissWelcome()
{
    m_welcomeDismissed = true;
    // Set before update(), so a single changed signal covers both tab and screen.
    m_selectedTab = kSettingsTab;
    update(true);
}
