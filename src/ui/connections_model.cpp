#include "ui/connections_model.h"

#include "app_state/app_state.h"
#include "core/connections_reader.h"
#include "core/core_controller.h"
#include "core/start_order.h"
#include "ui/formatters.h"

#include <QDateTime>

#include <algorithm>
#include <string>

ConnectionsModel::ConnectionsModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_loader([](CoreController *core) { return core->connectionsAnswer(); })
{
    m_poll.setInterval(m_timing.poll);
    connect(&m_poll, &QTimer::timeout, this, &ConnectionsModel::refresh);
}

ConnectionsModel::~ConnectionsModel() = default;

AppState *ConnectionsModel::state() const
{
    return m_state;
}

void ConnectionsModel::setState(AppState *state)
{
    if (state == m_state)
        return;
    m_state = state;
    setCore(state ? state->core() : nullptr);
    emit stateChanged();
}

void ConnectionsModel::setCore(CoreController *core)
{
    if (m_core)
        disconnect(m_core, nullptr, this, nullptr);
    m_core = core;
    if (core)
        connect(core, &CoreController::changed, this, &ConnectionsModel::onCoreChanged);
    m_connected = core && core->status() == CoreStatus::connected;
    ++m_generation;
    clear();
    if (m_active)
        refresh();
}

void ConnectionsModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    syncPoll();
    emit activeChanged();
}

void ConnectionsModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    const QString needle = query.trimmed().toLower();
    if (needle != m_needle) {
        m_needle = needle;
        for (const auto &row : m_all)
            row->wanted = matches(*row);
        const int countBefore = count();
        reconcile();
        if (count() != countBefore)
            emit countChanged();
    }
    emit queryChanged();
}

void ConnectionsModel::setTiming(Timing timing)
{
    m_timing = timing;
    m_poll.setInterval(timing.poll);
}

void ConnectionsModel::setLoader(Loader loader)
{
    m_loader = std::move(loader);
}

void ConnectionsModel::onCoreChanged()
{
    const bool connected = m_core && m_core->status() == CoreStatus::connected;
    if (connected == m_connected)
        return;
    // Whatever was loaded, or is being loaded, belongs to a connection that has ended.
    m_connected = connected;
    ++m_generation;
    clear();
    if (m_active && connected)
        refresh();
}

void ConnectionsModel::syncPoll()
{
    if (m_active && !m_poll.isActive()) {
        refresh();
        m_poll.start();
    } else if (!m_active) {
        m_poll.stop();
    }
}

void ConnectionsModel::refresh()
{
    if (m_loading) {
        m_loadAgain = true;
        return;
    }
    load();
}

void ConnectionsModel::closeOne(const QString &id)
{
    close(id);
}

void ConnectionsModel::closeAll()
{
    close(std::nullopt);
}

QCoro::Task<void> ConnectionsModel::close(std::optional<QString> id)
{
    QPointer<ConnectionsModel> self(this);
    try {
        if (CoreController *core = m_core) {
            QCoro::Task<void> closing = core->closeConnections(std::move(id));
            co_await std::move(closing);
        }
    } catch (...) {
    }
    if (self)
        refresh();
}

QCoro::Task<void> ConnectionsModel::load()
{
    QPointer<ConnectionsModel> self(this);
    m_loading = true;
    const quint64 generation = m_generation;
    std::optional<QByteArray> answer;
    CoreController *core = m_core;
    if (core && core->status() == CoreStatus::connected) {
        try {
            QCoro::Task<std::optional<QByteArray>> asking = m_loader(core);
            answer = co_await std::move(asking);
        } catch (...) {
            answer.reset();
        }
        if (!self)
            co_return;
    }
    m_loading = false;
    if (generation == m_generation) {
        m_now = QDateTime::currentMSecsSinceEpoch();
        apply(answer);
    }
    if (m_loadAgain) {
        m_loadAgain = false;
        load();
    }
}

void ConnectionsModel::apply(const std::optional<QByteArray> &answer)
{
    const quint64 pass = ++m_loadCount;
    std::vector<Index::Entry *> moved;       // whose counts moved; an id the answer repeats may come twice
    qsizetype reported = 0;                  // held connections in the answer, each counted once
    std::vector<std::unique_ptr<Row>> added; // in answer order; entered in the index after the reading
    const KnownConnection known = [this, pass, &moved, &reported](std::string_view id, qint64 upload,
                                                                  qint64 download) {
        auto *entry = m_index.find(id);
        if (!entry)
            return false;
        if (entry->seen != pass) {
            entry->seen = pass;
            ++reported;
        }
        if (entry->upload != upload || entry->download != download) {
            entry->upload = upload;
            entry->download = download;
            moved.push_back(entry);
        }
        return true;
    };
    // The newcomers' texts, shared by their rows once the reading is done (gathered where appending
    // is inlined, then copied once).
    std::string texts;
    const AddedConnection add = [&added, &texts](const ConnectionFields &f) {
        auto row = std::make_unique<Row>();
        row->setKey(f.id);
        row->startMs = f.startMs;
        row->upload = f.upload;
        row->download = f.download;
        row->proxied = f.proxied;
        row->textsAt = qsizetype(texts.size());
        row->hostSize = qsizetype(f.host.size());
        row->portSize = qsizetype(f.port.size());
        row->networkSize = qsizetype(f.network.size());
        texts.append(f.host);
        texts.append(f.port);
        texts.append(f.network);
        added.push_back(std::move(row));
    };
    const NoticedConnection noticed = [this](std::string_view id) { m_index.expect(id); };
    // A model that holds nothing asks about no connection: all are new.
    const bool holding = m_index.size() > 0;
    const bool read = answer && readConnectionChanges(*answer, holding ? known : KnownConnection(), add,
                                                      holding ? noticed : NoticedConnection());
    m_index.forget();
    if (!read) {
        clear();
        emit loaded();
        return;
    }

    // Only now the rows whose counts moved, fetched a few ahead: they lie all over memory.
    std::vector<Row *> changed;
    changed.reserve(moved.size());
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < moved.size(); ++i) {
        if (i + kAhead < moved.size()) {
            const Row *ahead = moved[i + kAhead]->row;
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->upload);
        }
        Row *row = moved[i]->row;
        row->upload = moved[i]->upload;
        row->download = moved[i]->download;
        if (!row->changed) {
            row->changed = true;
            changed.push_back(row);
        }
    }
    if (added.empty() && reported == m_index.size()) {
        // The same connections as before: no row comes or goes, only counts and ages move.
        announceChanges(changed);
        emit loaded();
        return;
    }

    const int totalBefore = totalCount();
    const int countBefore = count();
    m_index.forEach([pass](auto &entry) {
        if (entry.seen == pass)
            entry.row->seen = pass;
    });

    // Newcomers in start order, newest first; an id the answer repeats is taken once.
    const QByteArray shared(texts.data(), qsizetype(texts.size()));
    std::vector<std::unique_ptr<Row>> fresh;
    fresh.reserve(added.size());
    m_index.reserve(m_index.size() + qsizetype(added.size()));
    for (auto &row : added) {
        auto *entry = m_index.tryInsert(row->key(), row.get());
        if (!entry)
            continue;
        row->seen = pass;
        row->texts = shared;
        entry->upload = row->upload;
        entry->download = row->download;
        entry->seen = pass;
        fresh.push_back(std::move(row));
    }
    // Sorted as plain instants beside their places, which beats walking to every row to compare.
    std::vector<std::pair<qint64, size_t>> order;
    order.reserve(fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i)
        order.emplace_back(fresh[i]->startMs, i);
    sortNewestFirst(order);
    std::vector<std::unique_ptr<Row>> sorted;
    sorted.reserve(fresh.size());
    for (const auto &entry : order)
        sorted.push_back(std::move(fresh[entry.second]));
    fresh = std::move(sorted);

    // The rows kept stay in their order (a start never changes); newcomers are merged in by start.
    std::vector<std::unique_ptr<Row>> all;
    std::vector<std::unique_ptr<Row>> gone;
    all.reserve(m_all.size() + fresh.size());
    auto next = fresh.begin();
    for (auto &row : m_all) {
        if (row->seen != pass) {
            m_index.erase(row->key());
            row->wanted = false;
            gone.push_back(std::move(row));
            continue;
        }
        for (; next != fresh.end() && (*next)->startMs > row->startMs; ++next)
            all.push_back(std::move(*next));
        all.push_back(std::move(row));
    }
    for (; next != fresh.end(); ++next)
        all.push_back(std::move(*next));
    m_all = std::move(all);
    for (const auto &row : m_all)
        row->wanted = matches(*row);

    reconcile();
    announceChanges(changed);
    gone.clear(); // only now: the shown list pointed at them until reconcile
    if (count() != countBefore)
        emit countChanged();
    if (totalCount() != totalBefore)
        emit totalCountChanged();
    emit loaded();
}

void ConnectionsModel::Row::setKey(std::string_view utf8)
{
    keySize = qsizetype(utf8.size());
    if (keySize <= kShortKey)
        std::copy(utf8.cbegin(), utf8.cend(), shortKey);
    else
        longKey = QByteArray(utf8.data(), keySize);
}

QString ConnectionsModel::Row::host() const
{
    return hostSize == 0 ? QStringLiteral("-") : QString::fromUtf8(texts.constData() + textsAt, hostSize);
}

QString ConnectionsModel::Row::port() const
{
    return QString::fromUtf8(texts.constData() + textsAt + hostSize, portSize);
}

QString ConnectionsModel::Row::network() const
{
    return QString::fromUtf8(texts.constData() + textsAt + hostSize + portSize, networkSize);
}

bool ConnectionsModel::matches(Row &row) const
{
    if (m_needle.isEmpty())
        return true;
    // Made when a query first needs it: most loads have none.
    if (!row.hostLowered) {
        row.hostLower = row.host().toLower();
        row.hostLowered = true;
    }
    return row.hostLower.contains(m_needle);
}

void ConnectionsModel::reconcile()
{
    bool moved = false;

    // Rows that go, from the end so the positions before them stay valid.
    for (qsizetype end = qsizetype(m_shown.size()); end > 0;) {
        if (m_shown[size_t(end - 1)]->wanted) {
            --end;
            continue;
        }
        qsizetype first = end - 1;
        while (first > 0 && !m_shown[size_t(first - 1)]->wanted)
            --first;
        beginRemoveRows({}, int(first), int(end - 1));
        for (qsizetype i = first; i < end; ++i)
            m_shown[size_t(i)]->shown = false;
        m_shown.erase(m_shown.begin() + first, m_shown.begin() + end);
        endRemoveRows();
        end = first;
        moved = true;
    }

    // Rows that come: what stays keeps its relative order, so one walk finds each run of newcomers.
    qsizetype at = 0;
    for (size_t i = 0; i < m_all.size();) {
        Row *row = m_all[i].get();
        if (!row->wanted) {
            ++i;
            continue;
        }
        if (row->shown) {
            ++at;
            ++i;
            continue;
        }
        std::vector<Row *> run;
        for (; i < m_all.size() && (!m_all[i]->wanted || !m_all[i]->shown); ++i) {
            if (m_all[i]->wanted)
                run.push_back(m_all[i].get());
        }
        beginInsertRows({}, int(at), int(at + qsizetype(run.size()) - 1));
        for (Row *r : run)
            r->shown = true;
        m_shown.insert(m_shown.begin() + at, run.begin(), run.end());
        endInsertRows();
        at += qsizetype(run.size());
        moved = true;
    }

    if (moved) {
        for (size_t i = 0; i < m_shown.size(); ++i)
            m_shown[i]->position = int(i);
    }
}

void ConnectionsModel::announceChanges(const std::vector<Row *> &changed)
{
    if (!m_shown.empty()) {
        // The shown positions that changed, as bits in row order.
        std::vector<quint64> marked((m_shown.size() + 63) / 64);
        for (const Row *row : changed) {
            if (row->shown)
                marked[size_t(row->position) / 64] |= quint64(1) << (row->position % 64);
        }
        // Runs of changed rows, joined across short gaps: a view updates only the rows it has made,
        // so one wide range costs it less than many narrow ones.
        constexpr int kJoinedGap = 64;
        static const QList<int> traffic{DownloadRole, UploadRole, DownloadTextRole, UploadTextRole};
        int first = -1;
        int last = -1;
        for (size_t word = 0; word < marked.size(); ++word) {
            for (quint64 bits = marked[word]; bits; bits &= bits - 1) {
                const int at = int(word * 64) + qCountTrailingZeroBits(bits);
                if (first >= 0 && at - last > kJoinedGap) {
                    emit dataChanged(index(first), index(last), traffic);
                    first = -1;
                }
                if (first < 0)
                    first = at;
                last = at;
            }
        }
        if (first >= 0)
            emit dataChanged(index(first), index(last), traffic);
        // Every age moves on with the clock.
        emit dataChanged(index(0), index(int(m_shown.size()) - 1), {AgeTextRole});
    }
    for (Row *row : changed)
        row->changed = false;
}

void ConnectionsModel::clear()
{
    const int totalBefore = totalCount();
    const int countBefore = count();
    if (!m_shown.empty()) {
        beginRemoveRows({}, 0, count() - 1);
        m_shown.clear();
        endRemoveRows();
    }
    m_all.clear();
    m_index.clear();
    if (totalBefore != 0)
        emit totalCountChanged();
    if (countBefore != 0)
        emit countChanged();
}

int ConnectionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ConnectionsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Row &row = *m_shown[size_t(index.row())];
    switch (role) {
    case IdRole:
        return QString::fromUtf8(row.key().data(), qsizetype(row.key().size()));
    case Qt::DisplayRole:
    case HostRole:
        return row.host();
    case PortRole:
        return row.port();
    case HostPortRole:
        return row.portSize == 0 ? row.host() : row.host() + QLatin1Char(':') + row.port();
    case NetworkRole:
        return row.network().toUpper();
    case ProxiedRole:
        return row.proxied;
    case DownloadRole:
        return row.download;
    case UploadRole:
        return row.upload;
    case DownloadTextRole:
        return ui::formatBytes(row.download);
    case UploadTextRole:
        return ui::formatBytes(row.upload);
    case AgeTextRole:
        return ui::formatDuration(std::chrono::milliseconds(std::max<qint64>(0, m_now - row.startMs)));
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectionsModel::roleNames() const
{
    return {{IdRole, "id"},
            {HostRole, "host"},
            {PortRole, "port"},
            {HostPortRole, "hostPort"},
            {NetworkRole, "network"},
            {ProxiedRole, "proxied"},
            {DownloadRole, "download"},
            {UploadRole, "upload"},
            {DownloadTextRole, "downloadText"},
            {UploadTextRole, "uploadText"},
            {AgeTextRole, "ageText"}};
}
