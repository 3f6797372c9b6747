#pragma once

#include "core/core_status.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class CoreController;

// The home screen's network check: the public address the internet sees through the tunnel. It
// reads "checking" from the moment the status is connected, asks the controller 800 ms later (and
// again on refresh), and forgets the address when the connection ends. Every connection has its own
// generation, so a check started for an earlier connection never fills in the address of a later
// one.
class NetworkCheck : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app_state/app_state.h")

    Q_PROPERTY(AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    // The address found; empty unless the phase is Found.
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)

public:
    // Off: not connected. Checking: waiting for the first check or a check runs. Unreachable: the
    // last check found no address. Found: `address` holds it.
    enum class Phase { Off, Checking, Unreachable, Found };
    Q_ENUM(Phase)

    struct Timing
    {
        std::chrono::milliseconds delay{800};
    };

    // Asks for the address; the controller's own check unless a test puts another in its place.
    using Checker = std::function<QCoro::Task<std::optional<QString>>(CoreController *)>;

    explicit NetworkCheck(QObject *parent = nullptr);

    AppState *state() const;
    void setState(AppState *state);
    // The controller to check through, for callers without an application state.
    void setCore(CoreController *core);
    void setTiming(Timing timing);
    void setChecker(Checker checker);

    Phase phase() const;
    QString address() const { return phase() == Phase::Found ? m_address : QString(); }
    bool checking() const { return phase() == Phase::Checking; }

    // Checks again now; does nothing unless connected and no check is waiting or running.
    Q_INVOKABLE void refresh();

    // What a status change of the controller does.
    void onStatus(CoreStatus status);

signals:
    void stateChanged();
    void changed();

private:
    QCoro::Task<void> check();

    QPointer<AppState> m_state;
    QPointer<CoreController> m_core;
    Checker m_checker;
    QTimer m_delay;
    bool m_connected = false;
    quint64 m_generation = 0;
    // The generation whose check runs, if one does.
    std::optional<quint64> m_running;
    QString m_address;
};
