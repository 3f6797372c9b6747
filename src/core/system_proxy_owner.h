#pragma once

#include "core/async_turn.h"
#include "core/system_integration.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

// The one place that decides about the system proxy: which local port ours points at, whether a
// change is under way, and what the `proxyPort` record says. Its rules:
// - the record names a port before the registry is touched for it, and is replaced only after
//   the proxy it names was restored (a failed restore keeps it, so a later start repairs it);
// - while a restore of an earlier port is outstanding, no new proxy is set;
// - one change at a time: a restore waits for a change under way and then puts back whatever of
//   it got written.
// The snapshot of the user's settings is kept by the Windows side: it is deleted only by a
// restore that put it back, or when the registry no longer holds our proxy.
//
// Phases:  off --pointAt--> recording --> setting --> on --release--> restoring --> off
//          recording --(stopped, or the record fails)--> off: nothing was written for that port
//          setting --(stopped, or setting fails)--> restoring
//          restoring --(fails)--> unrestored --(release, or the next pointAt)--> restoring
class SystemProxyOwner
{
public:
    using RecordCallback = std::function<QCoro::Task<void>(std::optional<int>)>;

    enum class Phase { off, recording, setting, on, restoring, unrestored };

    // What pointAt did when the record could be written.
    struct Pointing
    {
        bool on = false;                   // the proxy points at the port
        std::optional<QString> setFailure; // why setting it failed, when it did
    };

    // The user's settings, or why they could not be read.
    using SettingsRead = std::variant<ProxySettings, QString>;

    // The user's settings read ahead, while the engine starts, for the pointAt that follows.
    struct EarlyRead
    {
        QCoro::Task<SettingsRead> settings; // never throws
        bool clean = false;                 // nothing of ours was in place or changing at the start
        quint64 writes = 0;                 // how often ours had been set by then
    };

    // `unrestored`: a port whose restore is still outstanding (from an earlier run or failure).
    SystemProxyOwner(RecordCallback record, SystemIntegration system, std::optional<int> unrestored);

    Phase phase() const;
    // The port our proxy points at while it is on.
    std::optional<int> activePort() const;
    // The port whose restore failed and is still outstanding.
    std::optional<int> unrestoredPort() const;

    // Records `port`, then points the system proxy at it. Whenever `wanted` turns false on the way,
    // or setting fails, whatever was written is put back (a failed restore of it leaves the phase
    // `unrestored`). Throws the record's failure (nothing was written then) and a failure to put
    // back an outstanding proxy of an earlier port as CoreException `needs_admin` with its address
    // (nothing is written either). `early` stands in for reading the user's settings when nothing
    // of ours can have been in them; a failed early read fails the setting.
    QCoro::Task<Pointing> pointAt(int port, std::function<bool()> wanted,
                                  std::optional<EarlyRead> early = std::nullopt);

    // Starts reading the user's settings now. The read ends on its own when it is never awaited
    // (the engine failed to start, the user disconnected).
    EarlyRead readAhead() const;

    // Puts the user's proxy back when anything of ours is left, after any change under way has
    // ended. Throws the restore's failure; the record and the snapshot then stay.
    QCoro::Task<void> release();

    // The start-up repair: restores the proxy for a recorded port and forgets the record on
    // success. Never throws. Gives the port that is still unrestored, none when all is well.
    static QCoro::Task<std::optional<int>> repair(std::optional<int> recorded, RecordCallback record,
                                                  SystemIntegration system);

private:
    struct State;
    static QCoro::Task<void> restore(std::shared_ptr<State> state);
    static QCoro::Task<Pointing> pointAt(std::shared_ptr<State> state, int port, std::function<bool()> wanted,
                                         std::optional<EarlyRead> early);
    static QCoro::Task<void> release(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
