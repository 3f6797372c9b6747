// Account flows: sign-up with the e-mail code, log-in, refresh, devices, deletion, links.
#include "app_state/app_state.h"

#include "api/api_exception.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

// Carries the account through m_api and folds the answers into m_user, m_devices and
// m_pendingEmail. Flows that change state wrap their work in a lambda and pass it to _run, whose
// string is the outcome the caller gets. While a request is out the object may be destroyed or the
// account changed, so the flows test a QPointer to themselves afterwards, and several also compare
// m_generation through _current. A log-in that needs the e-mail code stops after setting
// m_pendingEmail; verifyCode picks it up there and ends in the same two steps, _enterAccount and
// then _loadServers. The synchronous getters at the end work from state already held.
QCoro::Task<QString> AppState::login(QString email, QString password, bool registerAccount)
{
    // Dropped before the request goes out, so a failed log-in leaves no old code step behind, and
    // a verifyCode whose answer arrives meanwhile finds its e-mail gone and enters no account.
    m_pendingEmail.reset();
    bool confirmationNeeded = false;
    // The flag can be captured by reference because it lies in the frame of login, which stays
    // suspended on _run until the action is done.
    const Action action = [this, email, password, registerAccount,
                           &confirmationNeeded]() -> QCoro::Task<void> {
        QPointer<AppState> self(this);
        std::pair<QString, UserInfo> session;
        try {
            // Not a conditional expression: g++ 12 evaluates a co_await in both of its arms.
            if (registerAccount)
                session = co_await m_api->registerAccount(email, password);
            else
                session = co_await m_api->login(email, password);
        } catch (const ApiException &e) {
            // This one code is a next step rather than a failure; any other goes on to _run as an
            // exception.
            if (e.code() != u"email_not_verified")
                throw;
            confirmationNeeded = true;
        }
        if (!self)
            co_return;
        if (confirmationNeeded) {
            // Remembered for verifyCode and resendCode. The action then ends normally, so _run
            // sees no error.
            m_pendingEmail = email;
            notify();
            co_return;
        }
        co_await _enterAccount(session.first, session.second);
        if (!self)
            co_return;
        co_await _loadServers();
    };
    const QString code = co_await _run(QStringLiteral("login"), action);
    // The flag wins over the code from _run, which knows nothing of the code step.
    co_return confirmationNeeded ? QStringLiteral("email_not_verified") : code;
}

// Finishes a log-in that login left waiting for its code. With no e-mail pending it ends without a
// request.
QCoro::Task<QString> AppState::verifyCode(QString code)
{
    const Action action = [this, code]() -> QCoro::Task<void> {
        QPointer<AppState> self(this);
        if (!m_pendingEmail)
            co_return;
        // Copied, because m_pendingEmail can be reset or replaced while the request is out, and
        // the comparison below needs the old value.
        const QString email = *m_pendingEmail;
        auto [token, user] = co_await m_api->verify(email, code);
        // A new log-in started meanwhile owns the code step now.
        if (!self || m_pendingEmail != email)
            co_return;
        co_await _enterAccount(token, user);
        if (!self)
            co_return;
        co_await _loadServers();
    };
    co_return co_await _run(QStringLiteral("verifyCode"), action);
}

QCoro::Task<QString> AppState::resendCode()
{
    const Action action = [this]() -> QCoro::Task<void> {
        if (m_pendingEmail)
            co_await m_api->resendCode(*m_pendingEmail);
    };
    co_return co_await _run(QStringLiteral("resendCode"), action);
}

QCoro::Task<QString> AppState::refreshAccount(bool quiet)
{
    const Action action = [this, quiet]() -> QCoro::Task<void> {
        QPointer<AppState> self(this);
        // Taken before the first request: an answer for an account that has been left since must
        // not overwrite m_user.
        const quint64 generation = m_generation;
        std::optional<ApiException> failure;
        try {
            UserInfo user = co_await m_api->me();
            if (!self || !_current(generation))
                co_return;
            m_user = std::move(user);
            co_await _loadServers();
        } catch (const ApiException &e) {
            // Kept rather than handled here, so that the check of self comes first and the quiet
            // rule is decided in one place, for me() and _loadServers() alike.
            failure = e;
        }
        if (!self || !failure)
            co_return;
        // A token the backend no longer accepts is left by _run in both modes.
        if (!quiet || (failure->code() == u"login_required" && failure->status()))
            throw *failure;
    };
    // A quiet refresh shows nothing, not even why a token was dropped.
    co_return co_await _run(QStringLiteral("refreshAccount"), action, quiet);
}

QCoro::Task<QString> AppState::logout()
{
    const Action action = [this]() -> QCoro::Task<void> {
        QPointer<AppState> self(this);
        // Asked first, while a tunnel can still carry the request; the log-in ends locally anyway.
        try {
            co_await m_api->logout();
        } catch (const ApiException &) {
        }
        // The client forgot its token with the request; everything else of the account goes here.
        if (self)
            co_await _leaveAccount();
    };
    co_return co_await _run(QStringLiteral("logout"), action);
}

QCoro::Task<QString> AppState::loadDevices(bool quiet)
{
    const Action action = [this]() { return _reloadDevices(); };
    co_return co_await _run(QStringLiteral("loadDevices"), action, quiet);
}

// The list is fetched again after the removal instead of being edited locally, so m_devices and
// m_deviceLimit both follow the backend.
QCoro::Task<QString> AppState::removeDevice(QString id)
{
    const Action action = [this, id]() -> QCoro::Task<void> {
        QPointer<AppState> self(this);
        const quint64 generation = m_generation;
        co_await m_api->removeDevice(id);
        if (self && _current(generation))
            co_await _reloadDevices();
    };
    co_return co_await _run(QStringLiteral("removeDevice"), action);
}

// Shared by loadDevices and removeDevice. It catches nothing: a failed request leaves the old list
// and limit in place and reaches the _run of the caller.
QCoro::Task<void> AppState::_reloadDevices()
{
    QPointer<AppState> self(this);
    const quint64 generation = m_generation;
    auto [devices, limit] = co_await m_api->devices();
    if (!self || !_current(generation))
        co_return;
    m_devices = std::move(devices);
    m_deviceLimit = limit;
}

// A refused request throws past _leaveAccount, so the account stays entered and _run gets the
// reason.
QCoro::Task<QString> AppState::deleteAccount(QString password)
{
    const Action action = [this, password]() -> QCoro::Task<void> {
        QPointer<AppState> self(this);
        const quint64 generation = m_generation;
        // The request goes first: a wrong password must not drop the tunnel.
        co_await m_api->deleteAccount(password);
        if (self && _current(generation))
            co_await _leaveAccount(QStringLiteral("deleted"));
    };
    co_return co_await _run(QStringLiteral("deleteAccount"), action);
}

// Does not go through _run: exceptions reach the caller, which has to turn them into a code as
// shareLinkTask does. The id is dereferenced unchecked because shareTarget returns no entry
// without one.
QCoro::Task<ShareInfo> AppState::shareLink()
{
    const std::optional<ServerEntry> target = shareTarget();
    if (!target)
        throw ApiException(QStringLiteral("not_found"));
    co_return co_await m_api->share(*target->id, global());
}

QCoro::Task<QString> AppState::subscriptionLink()
{
    co_return co_await m_api->subscription();
}

// An expired account is not on trial, even if it never was VIP.
bool AppState::onTrial() const
{
    return m_user && !m_user->isVip() && m_user->active;
}

// Empty means that the account or its expiry is unknown, which is different from 0.
std::optional<int> AppState::daysLeft() const
{
    if (!m_user || !m_user->expiresAt)
        return std::nullopt;
    // Whole days rounded up: a trial of three days reads 3 until a full day has gone; 0 only once
    // the expiry has passed.
    const qint64 seconds = QDateTime::currentDateTimeUtc().secsTo(*m_user->expiresAt);
    // With 259200 seconds left the result is 3; with 172801 it is 2 plus 1 for the remainder,
    // again 3; with 172800 it is 2. The cap keeps a far expiry from overflowing int.
    return seconds <= 0 ? 0
                        : int(std::min<qint64>(seconds / 86400 + (seconds % 86400 != 0 ? 1 : 0),
                                               std::numeric_limits<int>::max()));
}

// In auto mode this is the first unlocked entry with an id, not the fastest one that _connect
// would look up, so it answers without waiting. Otherwise it is the selected server, provided it
// has an id.
std::optional<ServerEntry> AppState::shareTarget() const
{
    if (isAuto()) {
        for (const ServerEntry &entry : allServers()) {
            if (!entry.locked && entry.id)
                return entry;
        }
        return std::nullopt;
    }
    std::optional<ServerEntry> entry = selected();
    if (entry && entry->id)
        return entry;
    return std::nullopt;
}

bool AppState::canShare() const
{
    return loggedIn() && shareTarget().has_value();
}

// True while the core is in any state but disconnected, connecting included, unless the last
// server brought its own profile. Such a server is connected without asking m_api for a profile.
bool AppState::_accountTunnel() const
{
    if (m_core->status() == CoreStatus::disconnected)
        return false;
    return !(m_lastServer && m_lastServer->profile);
}

// The path is appended as it stands, so it has to bring its own leading slash. Without a base
// address there is no link at all.
std::optional<QString> AppState::_url(const QString &path) const
{
    const std::optional<QString> base = m_api->base();
    if (!base)
        return std::nullopt;
    return *base + path;
}

std::optional<QString> AppState::guideUrl() const
{
    return _url(QStringLiteral("/guide"));
}

std::optional<QString> AppState::linksUrl() const
{
    return _url(QStringLiteral("/get"));
}

std::optional<QString> AppState::helpUrl() const
{
    return _url(QStringLiteral("/help"));
}

std::optional<QString> AppState::iosUrl() const
{
    return _url(QStringLiteral("/ios"));
}
