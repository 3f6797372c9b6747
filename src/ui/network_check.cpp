#include "ui/network_check.h"

#include "app_state/app_state.h"
#include "core/core_controller.h"

NetworkCheck::NetworkCheck(QObject *parent)
    : QObject(parent)
    , m_checker([](CoreController *core) { return core->exitAddress(); })
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(Timing{}.delay);
    connect(&m_delay, &QTimer::timeout, this, [this]() {
        if (m_connected && m_running != m_generation)
            check();
        else
            emit changed();
    });
}

AppState *NetworkCheck::state() const
{
    return m_state;
}

void NetworkCheck::setState(AppState *state)
{
    if (state == m_state)
        return;
    m_state = state;
    setCore(state ? state->core() : nullptr);
    emit stateChanged();
}

void NetworkCheck::setCore(CoreController *core)
{
    if (m_core)
        disconnect(m_core, nullptr, this, nullptr);
    m_core = core;
    if (core)
        connect(core, &CoreController::changed, this, [this]() { onStatus(m_core->status()); });
    // Built while already connected: the check still runs once after the delay.
    m_connected = false;
    onStatus(core ? core->status() : CoreStatus::disconnected);
}

void NetworkCheck::setTiming(Timing timing)
{
    m_delay.setInterval(timing.delay);
}

void NetworkCheck::setChecker(Checker checker)
{
    m_checker = std::move(checker);
}

NetworkCheck::Phase NetworkCheck::phase() const
{
    if (!m_connected)
        return Phase::Off;
    if (m_delay.isActive() || m_running == m_generation)
        return Phase::Checking;
    return m_address.isEmpty() ? Phase::Unreachable : Phase::Found;
}

void NetworkCheck::onStatus(CoreStatus status)
{
    const bool connected = status == CoreStatus::connected;
    if (connected == m_connected)
        return;
    m_connected = connected;
    ++m_generation;
    m_address.clear();
    if (connected)
        m_delay.start();
    else
        m_delay.stop();
    emit changed();
}

void NetworkCheck::refresh()
{
    if (phase() == Phase::Off || phase() == Phase::Checking)
        return;
    check();
}

QCoro::Task<void> NetworkCheck::check()
{
    QPointer<NetworkCheck> self(this);
    const quint64 generation = m_generation;
    m_running = generation;
    emit changed();
    std::optional<QString> found;
    if (CoreController *core = m_core) {
        try {
            QCoro::Task<std::optional<QString>> asking = m_checker(core);
            found = co_await std::move(asking);
        } catch (...) {
            found.reset();
        }
    }
    if (!self)
        co_return;
    if (m_running == generation)
        m_running.reset();
    // An answer for a connection that has ended is dropped.
    if (generation != m_generation)
        co_return;
    m_address = found.value_or(QString());
    emit changed();
}
