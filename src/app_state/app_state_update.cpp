// The update check: a newer release of this program, offered on the account screen.
#include "app_state/app_state.h"

#include "app_state/link_policy.h"
#include "app_state/versions.h"

QCoro::Task<void> AppState::checkForUpdate()
{
    QPointer<AppState> self(this);
    try {
        const TarnApi::Json answer = co_await m_api->appLatest();
        if (!self)
            co_return;
        const auto version = answer.find("version");
        const auto windows = answer.find("windows");
        if (version == answer.end() || windows == answer.end() || !version->is_string() ||
            !windows->is_string())
            co_return;
        const QString latest = QString::fromStdString(version->get<std::string>());
        if (!versions::isNewer(latest, appVersion()))
            co_return;
        // An offer is only ever replaced by a newer one.
        if (m_latestVersion && !versions::isNewer(latest, *m_latestVersion))
            co_return;
        const std::optional<QString> link = link_policy::resolveUpdateLink(
            m_api->base(), QString::fromStdString(windows->get<std::string>()));
        if (!link)
            co_return;
        m_latestVersion = latest;
        m_updateUrl = link;
        notify();
    } catch (const std::exception &) {
        // Silent by design: no progress, no error.
    }
}
