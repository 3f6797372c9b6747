#pragma once

#include <QObject>

#include <memory>

// Moments after which a tunnel that is up may no longer carry anything: the network came back
// after a change, or the computer woke from sleep. This base only carries the signals, so tests
// raise them themselves; platform() watches the real ones.
class SystemEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Qt's network information (reachability back online, another transport medium) and, on
    // Windows, WM_POWERBROADCAST's resume. Needs the application object.
    static std::unique_ptr<SystemEvents> platform();

signals:
    void networkChanged();
    void resumed();
};
