#pragma once

#include "ui/connection_index.h"

#include <QCoro/QCoroTask>

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class AppState;
class CoreController;

// The engine's live connections for the connections screen, newest first, filtered by `query`.
// Rows are kept from one load to the next and matched by connection id: a load changes the rows
// whose counts moved, inserts the connections that came and removes those that went, so delegates,
// scroll position and selection survive. Polls once a second while `active`; one load at a time.
class ConnectionsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app_state/app_state.h")

    Q_PROPERTY(AppState *state READ state WRITE setState NOTIFY stateChanged)
    // True exactly while the page is really seen; the poll runs only then.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // Shown are the connections whose host contains the query, trimmed and lower-cased.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // All loaded connections, whatever the query (the title's count).
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    // The rows shown.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        HostRole,
        PortRole,
        HostPortRole,     // host, then ":" and the port when there is one
        NetworkRole,      // upper case: TCP
        ProxiedRole,      // bool
        DownloadRole,     // bytes
        UploadRole,       // bytes
        DownloadTextRole, // formatBytes
        UploadTextRole,
        AgeTextRole, // HH:MM:SS since the connection started, never negative
    };
    Q_ENUM(Role)

    struct Timing
    {
        std::chrono::milliseconds poll{1000};
    };

    // Asks for one `/connections` answer as UTF-8 text; none when there is none. The controller's
    // own request unless a test puts another in its place.
    using Loader = std::function<QCoro::Task<std::optional<QByteArray>>(CoreController *)>;

    explicit ConnectionsModel(QObject *parent = nullptr);
    ~ConnectionsModel() override;

    AppState *state() const;
    void setState(AppState *state);
    // The controller the rows come from, for callers without an application state.
    void setCore(CoreController *core);
    bool active() const { return m_active; }
    void setActive(bool active);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    int totalCount() const { return int(m_all.size()); }
    int count() const { return int(m_shown.size()); }

    void setTiming(Timing timing);
    void setLoader(Loader loader);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Loads now, or once more after the load in flight.
    Q_INVOKABLE void refresh();
    // Closes one connection, or all of them, then loads.
    Q_INVOKABLE void closeOne(const QString &id);
    Q_INVOKABLE void closeAll();

    // Takes one answer as a load does; an answer that is none or malformed empties the list.
    void apply(const std::optional<QByteArray> &answer);
    // The moment ages are measured to; a load sets it to now.
    void setNow(qint64 msecsSinceEpoch) { m_now = msecsSinceEpoch; }

signals:
    void stateChanged();
    void activeChanged();
    void queryChanged();
    void totalCountChanged();
    void countChanged();
    // A load has been applied (tests and benchmarks wait for it).
    void loaded();

private:
    // One loaded connection.
    struct Row
    {
        static constexpr qsizetype kShortKey = 40; // the engine's ids are 36-character UUIDs

        // What a refresh looks at first, together.
        int position = -1;    // among the rows of the model, while shown
        bool shown = false;   // among the rows of the model
        bool wanted = false;  // to be among them after this change
        bool changed = false; // its counts moved in this load
        quint64 seen = 0;     // the load that last reported it (set only when some went)
        qint64 startMs = 0;
        qsizetype keySize = 0;
        char shortKey[kShortKey] = {};
        QByteArray longKey;
        qint64 upload = 0;
        qint64 download = 0;
        bool proxied = false;
        // Host, port and network as UTF-8, one after the other from `textsAt`, in a block that the
        // rows of one load share: a row makes its texts only when a view asks for them.
        QByteArray texts;
        qsizetype textsAt = 0;
        qsizetype hostSize = 0;
        qsizetype portSize = 0;
        qsizetype networkSize = 0;
        QString hostLower; // what the query is matched against, once made
        bool hostLowered = false;

        // The id as UTF-8, as the engine sends it.
        std::string_view key() const
        {
            return {keySize <= kShortKey ? shortKey : longKey.constData(), size_t(keySize)};
        }
        void setKey(std::string_view utf8);
        QString host() const; // "-" when the engine named none
        QString port() const;
        QString network() const;
    };

    void onCoreChanged();
    void syncPoll();
    void clear();
    QCoro::Task<void> load();
    QCoro::Task<void> close(std::optional<QString> id);
    bool matches(Row &row) const;
    // Brings the shown rows in line with the wanted ones, in the order of m_all; tells the views
    // which rows came, went and changed.
    void reconcile();
    // Tells the views which shown rows' counts moved (`changed`, cleared here) and that every age
    // moved on.
    void announceChanges(const std::vector<Row *> &changed);

    QPointer<AppState> m_state;
    QPointer<CoreController> m_core;
    bool m_active = false;
    QString m_query;
    QString m_needle; // the query trimmed and lower-cased
    Timing m_timing;
    Loader m_loader;
    QTimer m_poll;

    // Loaded connections newest first, and the shown ones among them.
    std::vector<std::unique_ptr<Row>> m_all;
    std::vector<Row *> m_shown;
    using Index = ConnectionIndex<Row>;
    Index m_index;
    quint64 m_loadCount = 0;
    qint64 m_now = 0;

    bool m_connected = false;
    // Moves on with every change of connection: an answer asked for before is dropped.
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_loadAgain = false;
};
