#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class AppState;
class CoreController;

namespace ui {

// Whether a log entry is shown in the error colour: it contains "ERROR" or "FATAL" (exact case) or
// begins with "sing-box exited".
bool isErrorEntry(const QString &entry);

// How a log that only ever drops lines at its start and appends at its end went from `before` to
// `after`: the fewest dropped lines after which what is left of `before` begins `after`. When none is
// left (the log was emptied and refilled), every line of `before` counts as dropped.
struct LogShift
{
    qsizetype dropped = 0;
    qsizetype appended = 0;
};
LogShift logShift(const QStringList &before, const QStringList &after);

} // namespace ui

// The engine log screen's entries, newest first: the log lines from the newest to the oldest, then
// the controller's last failure (one entry, possibly several lines) at the bottom. A refresh touches
// only the rows that changed, so a selection and the scroll position survive it. Refreshes every
// 2 s while `active`.
class LogModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app_state/app_state.h")

    Q_PROPERTY(AppState *state READ state WRITE setState NOTIFY stateChanged)
    // True exactly while the page is really seen; the refresh runs only then.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TextRole = Qt::UserRole + 1,
        IsErrorRole,
    };
    Q_ENUM(Role)

    struct Timing
    {
        std::chrono::milliseconds refresh{2000};
    };

    explicit LogModel(QObject *parent = nullptr);

    AppState *state() const;
    void setState(AppState *state);
    // The controller the entries come from, for callers without an application state.
    void setCore(CoreController *core);
    bool active() const { return m_active; }
    void setActive(bool active);
    int count() const { return int(m_log.size()) + (m_lastError ? 1 : 0); }
    void setTiming(Timing timing);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reads the controller's log and last failure again.
    Q_INVOKABLE void refresh();
    // Every entry, the last failure first and then the log oldest first, one per line.
    Q_INVOKABLE QString copyText() const;
    // Puts copyText() on the clipboard; false when there is nothing to copy.
    Q_INVOKABLE bool copyToClipboard() const;

    // What a refresh does with the controller's values.
    void show(const std::optional<QString> &lastError, const QStringList &log);

signals:
    void stateChanged();
    void activeChanged();
    void countChanged();

private:
    void syncTimer();

    QPointer<AppState> m_state;
    QPointer<CoreController> m_core;
    bool m_active = false;
    QTimer m_timer;
    std::optional<QString> m_lastError;
    QStringList m_log; // oldest first, as the controller keeps it
};
