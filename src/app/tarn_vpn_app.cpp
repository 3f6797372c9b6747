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
    if (screen != m_screen)
        qCInfo(lcShell) << "screen" << gates::screenName(screen);
    m_screen = screen;
    m_plansClosable = closable;
    emit changed();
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
    update(true);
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
    m_selectedTab = kSettingsTab;
    update(true);
}
