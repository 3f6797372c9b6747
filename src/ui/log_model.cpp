#include "ui/log_model.h"

#include "app_state/app_state.h"
#include "core/core_controller.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ui {

bool isErrorEntry(const QString &entry)
{
    return entry.contains(QLatin1String("ERROR")) || entry.contains(QLatin1String("FATAL")) ||
           entry.startsWith(QLatin1String("sing-box exited"));
}

LogShift logShift(const QStringList &before, const QStringList &after)
{
    const qsizetype size = before.size();
    for (qsizetype dropped = std::max<qsizetype>(0, size - after.size()); dropped < size; ++dropped) {
        const qsizetype kept = size - dropped;
        bool same = true;
        for (qsizetype i = 0; same && i < kept; ++i)
            same = before.at(dropped + i) == after.at(i);
        if (same)
            return {dropped, after.size() - kept};
    }
    return {size, after.size()};
}

} // namespace ui

LogModel::LogModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_timer.setInterval(Timing{}.refresh);
    connect(&m_timer, &QTimer::timeout, this, &LogModel::refresh);
}

AppState *LogModel::state() const
{
    return m_state;
}

void LogModel::setState(AppState *state)
{
    if (state == m_state)
        return;
    m_state = state;
    setCore(state ? state->core() : nullptr);
    emit stateChanged();
}

void LogModel::setCore(CoreController *core)
{
    if (m_core)
        disconnect(m_core, nullptr, this, nullptr);
    m_core = core;
    // A failure shows at once on a page that is seen; the lines come with the timer.
    if (core) {
        connect(core, &CoreController::changed, this, [this]() {
            if (m_active)
                refresh();
        });
    }
    refresh();
}

void LogModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    syncTimer();
    emit activeChanged();
}

void LogModel::setTiming(Timing timing)
{
    m_timer.setInterval(timing.refresh);
}

void LogModel::syncTimer()
{
    if (m_active && !m_timer.isActive()) {
        refresh();
        m_timer.start();
    } else if (!m_active) {
        m_timer.stop();
    }
}

void LogModel::refresh()
{
    if (m_core)
        show(m_core->lastError(), m_core->log());
    else
        show(std::nullopt, {});
}

void LogModel::show(const std::optional<QString> &lastError, const QStringList &log)
{
    const int countBefore = count();
    const ui::LogShift shift = ui::logShift(m_log, log);
    const qsizetype kept = m_log.size() - shift.dropped;

    // The last failure sits below the lines: it goes first and comes last, so the lines' rows
    // stay where the views have them.
    if (m_lastError && !lastError) {
        beginRemoveRows({}, int(m_log.size()), int(m_log.size()));
        m_lastError.reset();
        endRemoveRows();
    }
    if (shift.dropped > 0) {
        beginRemoveRows({}, int(kept), int(m_log.size() - 1));
        m_log.remove(0, shift.dropped);
        endRemoveRows();
    }
    if (shift.appended > 0) {
        beginInsertRows({}, 0, int(shift.appended - 1));
        m_log.append(log.mid(kept));
        endInsertRows();
    }
    if (!m_lastError && lastError) {
        beginInsertRows({}, int(m_log.size()), int(m_log.size()));
        m_lastError = lastError;
        endInsertRows();
    } else if (m_lastError && lastError && *m_lastError != *lastError) {
        m_lastError = lastError;
        const QModelIndex bottom = index(int(m_log.size()));
        emit dataChanged(bottom, bottom);
    }
    if (count() != countBefore)
        emit countChanged();
}

QString LogModel::copyText() const
{
    QStringList entries;
    entries.reserve(m_log.size() + 1);
    if (m_lastError)
        entries.append(*m_lastError);
    entries.append(m_log);
    return entries.join(QLatin1Char('\n'));
}

bool LogModel::copyToClipboard() const
{
    if (count() == 0)
        return false;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(copyText());
    return true;
}

int LogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const qsizetype row = index.row();
    const QString &entry = row < m_log.size() ? m_log.at(m_log.size() - 1 - row) : *m_lastError;
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return entry;
    case IsErrorRole:
        return ui::isErrorEntry(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> LogModel::roleNames() const
{
    return {{TextRole, "text"}, {IsErrorRole, "isError"}};
}
