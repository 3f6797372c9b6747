// Settings: read from the preferences store at every call, written through before returning.
#include "app_state/app_state.h"

#include "app_state/link_policy.h"
#include "app_state/preferences.h"
#include "app_state/versions.h"
#include "i18n/catalogue.h"

#include <QLocale>

#include <algorithm>

namespace {

// The service's own address; a comma-separated text so a build can carry mirrors.
constexpr auto kDefaultBackends = "https://api.tarnvpn.net:8443";

// Goes through the same cleaning as typed lists, so spaces around commas and empty parts drop out
// and the result compares equal to a cleaned entry list.
QStringList defaultBackends()
{
    return link_policy::cleanBackendList(QString::fromLatin1(kDefaultBackends).split(u','));
}

} // namespace

QString AppState::lang() const
{
    return savedLanguage(*m_prefs);
}

QString AppState::savedLanguage(const Preferences &prefs)
{
    // Without a saved choice an empty text is passed, together with the system locale's name to
    // resolve from.
    return i18n::resolveLanguage(prefs.text(Preferences::kLang).value_or(QString()),
                                 QLocale::system().name());
}

bool AppState::rightToLeft() const
{
    return i18n::isRightToLeft(lang());
}

QString AppState::themeMode() const
{
    return savedThemeMode(*m_prefs);
}

int AppState::accent() const
{
    return savedAccent(*m_prefs);
}

QString AppState::savedThemeMode(const Preferences &prefs)
{
    return prefs.text(Preferences::kThemeMode).value_or(QStringLiteral("system"));
}

int AppState::savedAccent(const Preferences &prefs)
{
    return prefs.integer(Preferences::kAccent).value_or(0);
}

bool AppState::tun() const
{
    // Until the user chooses, the default follows the administrator rights, so it can change when
    // a late rights check updates m_elevated.
    return m_prefs->boolean(Preferences::kTun).value_or(m_elevated);
}

bool AppState::global() const
{
    return m_prefs->boolean(Preferences::kGlobal).value_or(false);
}

QStringList AppState::backends() const
{
    return m_prefs->list(Preferences::kBackends).value_or(defaultBackends());
}

bool AppState::hasBackend() const
{
    return m_api->hasBackend();
}

bool AppState::loggedIn() const
{
    // Means only that the API object holds a token; no server is asked whether it is still valid.
    return m_api->token().has_value();
}

QString AppState::appVersion()
{
    return QString::fromLatin1(versions::kAppVersion);
}

void AppState::setLang(const QString &code)
{
    m_prefs->setText(Preferences::kLang, code);
    notify();
}

void AppState::setThemeMode(const QString &mode)
{
    m_prefs->setText(Preferences::kThemeMode, mode);
    notify();
}

void AppState::setAccent(int index)
{
    m_prefs->setInteger(Preferences::kAccent, index);
    notify();
}

void AppState::setTun(bool on)
{
    m_prefs->setBoolean(Preferences::kTun, on);
    notify();
}

void AppState::setGlobal(bool on)
{
    m_prefs->setBoolean(Preferences::kGlobal, on);
    notify();
}

// Foretells what setBackends() would do without writing anything, so both must keep the same
// cleaning, refusal and comparison rules.
bool AppState::backendsChangeSignsOut(const QStringList &lines) const
{
    const QStringList cleaned = link_policy::cleanBackendList(lines);
    // Refused entries save nothing; an empty list stands for the built-in one.
    if (!loggedIn() || !link_policy::refusedBackends(cleaned).isEmpty())
        return false;
    // Order counts: saving B, A over A, B is a change. Saving an empty list while the built-in one
    // is in use is not.
    return (cleaned.isEmpty() ? defaultBackends() : cleaned) != backends();
}

// Returns the refused entries; an empty result means the list was accepted. The parameter is a
// copy because the coroutine can outlive the caller's list.
QCoro::Task<QStringList> AppState::setBackends(QStringList lines)
{
    QPointer<AppState> self(this);
    const QStringList cleaned = link_policy::cleanBackendList(lines);
    const QStringList refused = link_policy::refusedBackends(cleaned);
    // A single refused entry rejects the whole list before anything is written.
    if (!refused.isEmpty())
        co_return refused;

    // Must be read before the write below, since backends() reads the store each time.
    const QString before = backends().join(u'\n');
    // Removing the key, not storing an empty list, is what makes backends() fall back to the
    // built-in addresses.
    if (cleaned.isEmpty())
        m_prefs->remove(Preferences::kBackends);
    else
        m_prefs->setList(Preferences::kBackends, cleaned);

    // A token belongs to one backend: another list ends the log-in, and the old token never
    // reaches the new hosts.
    if (backends().join(u'\n') != before && loggedIn()) {
        // Runs while m_api is still the old object; the replacement is made only after the account
        // has been left.
        co_await _leaveAccount();
        if (!self)
            co_return {};
    }
    m_api = _makeApi();
    notify();
    // Asks the new m_api, so the account is refreshed only if that object holds a token.
    if (loggedIn())
        co_await refreshAccount(true);
    co_return {};
}
