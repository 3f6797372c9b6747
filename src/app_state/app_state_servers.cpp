// The server list, latency probes and the automatic choice.
#include "app_state/app_state.h"

#include "app_state/preferences.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Stands in m_selectedKey and in the preferences where a server key would otherwise be, so
// isAuto() can tell the modes apart by one comparison.
const QString kAuto = QStringLiteral("auto");

// Entries that fail here never enter the probe queue, which is why probeWorker may dereference
// address and port unchecked.
bool probeable(const ServerEntry &entry)
{
    return entry.address && !entry.address->isEmpty() && entry.port && *entry.port >= 1 &&
           *entry.port <= 65535;
}

// The probes of one run, taken in turn by a fixed number of workers so that a long list never opens
// hundreds of sockets at once.
struct ProbeQueue
{
    QList<ServerEntry> targets;
    // Shared by the workers. The bounds check and the increment have no co_await between them, so
    // workers taking turns on one thread cannot pick the same target.
    qsizetype next = 0;
    std::chrono::milliseconds limit;
    std::function<QCoro::Task<std::optional<int>>(QString, int, std::chrono::milliseconds)> probe;
    std::function<void(const QString &key, std::optional<int> ms)> store;
};

// Takes the queue by shared_ptr value, so the coroutine keeps it alive across each await even if
// the AppState is gone.
QCoro::Task<void> probeWorker(std::shared_ptr<ProbeQueue> queue)
{
    while (queue->next < queue->targets.size()) {
        const ServerEntry entry = queue->targets[queue->next++];
        const std::optional<int> ms = co_await queue->probe(*entry.address, *entry.port, queue->limit);
        queue->store(entry.key(), ms);
    }
}

} // namespace

QList<ServerEntry> AppState::allServers() const
{
    // Account servers come first, then local profiles; fastest() relies on this order for ties and
    // for its fallback.
    QList<ServerEntry> all = m_servers;
    for (const VpnProfile &profile : m_localProfiles)
        all.append(ServerEntry::local(profile));
    return all;
}

// Looked up anew on each call, so a key whose server has left the list gives nothing.
std::optional<ServerEntry> AppState::selected() const
{
    if (!m_selectedKey)
        return std::nullopt;
    for (const ServerEntry &entry : allServers()) {
        if (entry.key() == *m_selectedKey)
            return entry;
    }
    return std::nullopt;
}

bool AppState::isAuto() const
{
    // An empty m_selectedKey compares unequal, so having no selection does not count as automatic.
    return m_selectedKey == kAuto;
}

bool AppState::canConnect() const
{
    // Automatic mode needs at least one unlocked entry, the same filter fastest() applies; a fixed
    // choice only has to be found in the list.
    if (isAuto()) {
        const QList<ServerEntry> all = allServers();
        return std::any_of(all.begin(), all.end(), [](const ServerEntry &e) { return !e.locked; });
    }
    return selected().has_value();
}

QCoro::Task<void> AppState::selectAuto()
{
    m_selectedKey = kAuto;
    m_prefs->setText(Preferences::kSelected, kAuto);
    notify();
    co_return;
}

QCoro::Task<void> AppState::_loadServers()
{
    QPointer<AppState> self(this);
    // Taken before the request, so an answer that arrives after the generation has moved on is
    // dropped instead of overwriting m_servers.
    const quint64 generation = m_generation;
    detach(_loadPlansQuietly(), "plan load");
    detach(checkForUpdate(), "update check");

    QList<ServerEntry> servers = co_await m_api->servers();
    if (!self || !_current(generation))
        co_return;
    m_servers = std::move(servers);
    // A non-empty answer replaces a fixed selection with the automatic one; an empty answer leaves
    // the selection alone.
    if (!isAuto() && !m_servers.isEmpty())
        co_await selectAuto();
    detach(pingAll(), "latency probe");
}

bool AppState::_probesAllowed() const
{
    // Through a "Whole PC" tunnel every probe would measure the tunnel, not the server.
    const CoreStatus status = m_core->status();
    const bool tunnelUp = status == CoreStatus::connected || status == CoreStatus::connecting;
    return !(tunnelUp && m_tunnelIsTun);
}

QCoro::Task<void> AppState::pingAll()
{
    // One run at a time: a second caller returns at once and does not wait for the results of the
    // first.
    if (m_pinging || !_probesAllowed())
        co_return;
    QPointer<AppState> self(this);
    m_pinging = true;
    notify();

    QList<ServerEntry> targets;
    for (const ServerEntry &entry : allServers()) {
        if (probeable(entry))
            targets.append(entry);
    }

    auto queue = std::make_shared<ProbeQueue>();
    queue->targets = targets;
    queue->limit = m_timing.probeLimit;
    queue->probe = m_probe;
    // Holds the QPointer, not a bare this, since a probe may end after the AppState is destroyed.
    // A probe without a result still stores an empty value under its key.
    queue->store = [self](const QString &key, std::optional<int> ms) {
        if (self)
            self->m_pings.insert(key, ms);
    };
    // With 3 targets and a limit of 8 this gives 3 workers; no targets give none, and a limit of 0
    // is raised to 1.
    const qsizetype workers = std::min<qsizetype>(targets.size(), std::max(1, m_timing.maxParallelProbes));
    std::vector<QCoro::Task<void>> running;
    running.reserve(std::size_t(workers));
    // Each task starts when it is created, so the workers already overlap here; the loop below
    // only waits for them all to finish.
    for (qsizetype i = 0; i < workers; ++i)
        running.push_back(probeWorker(queue));
    for (auto &task : running)
        co_await std::move(task);

    if (!self)
        co_return;
    m_pinging = false;
    notify();
}

QCoro::Task<std::optional<ServerEntry>> AppState::fastest()
{
    QPointer<AppState> self(this);
    auto candidatesOf = [](const QList<ServerEntry> &all) {
        QList<ServerEntry> unlocked;
        for (const ServerEntry &entry : all) {
            if (!entry.locked)
                unlocked.append(entry);
        }
        return unlocked;
    };
    // A key can be present with an empty value after a failed probe, so both are checked.
    auto measured = [this](const ServerEntry &entry) {
        const auto it = m_pings.constFind(entry.key());
        return it != m_pings.constEnd() && it->has_value();
    };

    QList<ServerEntry> candidates = candidatesOf(allServers());
    if (candidates.isEmpty())
        co_return std::nullopt;
    // One measured candidate is enough to skip probing and use the times at hand.
    if (std::none_of(candidates.begin(), candidates.end(), measured)) {
        co_await pingAll();
        if (!self)
            co_return std::nullopt;
        // The list may have changed during the wait, so the candidates are gathered again.
        candidates = candidatesOf(allServers());
        if (candidates.isEmpty())
            co_return std::nullopt;
    }

    std::optional<ServerEntry> best;
    int bestMs = 0;
    // Times of 40, 25 and 25 pick the second entry: 25 beats 40, and the third is not smaller.
    for (const ServerEntry &entry : candidates) {
        if (!measured(entry))
            continue;
        const int ms = **m_pings.constFind(entry.key());
        // Strictly smaller only, so equal times keep the list's order.
        if (!best || ms < bestMs) {
            best = entry;
            bestMs = ms;
        }
    }
    // With no measured time, for instance when pingAll() returned early, the first unlocked entry
    // is taken.
    co_return best ? best : candidates.first();
}
