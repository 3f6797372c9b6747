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

    // Qt's network information (reachability back online, another transport medium) once
    // watchNetwork() is called and, on Windows, WM_POWERBROADCAST's resume. Needs the application
    // object.
    static std::unique_ptr<SystemEvents> platform();

    // Starts following the network; until then networkChanged never comes. Loading Qt's network
    // information instantiates every backend plugin it has (on Linux GLib's GIO among them, with
    // a thread of its own), which a run that never connects does not need. Called again, nothing.
    virtual void watchNetwork() {}

signals:
    void networkChanged();
    void resumed();
};
