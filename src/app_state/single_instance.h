#pragma once

#include "windows/admin_rights.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;

// One running client per data folder: the first holds a lock in the folder and listens on a local
// socket named after the folder's path; a later start asks it to show its window and steps back.
// A restart as administrator leaves a hand-over mark first, so the new copy waits for the old one to
// finish (and restore the system proxy) instead of stepping back.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role { Primary, Secondary };

    // The mark is left before the consent prompt and read by the new copy once the user has
    // answered, so it stays fresh for as long as the prompt may wait, plus the new copy's start.
    static constexpr std::chrono::seconds kHandOverFreshFor =
        std::chrono::duration_cast<std::chrono::seconds>(kConsentTimeLimit) + std::chrono::seconds(30);
    // Longer than the old copy's way out may take (it restores the proxy first, see QuitPath), so
    // the new copy does not give up on a quit that is still running and leave no copy at all.
    static constexpr std::chrono::seconds kHandOverWait{25};

    explicit SingleInstance(QString dataDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (Primary), or tells the running copy to show itself (Secondary). Throws
    // std::runtime_error when the data folder cannot be made safely this user's own.
    Role claim(std::chrono::milliseconds handOverWait = kHandOverWait);

    // The local socket's name for a data folder; the same folder always gives the same name.
    static QString serverName(const QString &dataDir);

    // Marks that a copy of this program is about to take over; removed by the copy that takes the lock.
    static bool leaveHandOverMark(const QString &dataDir);
    static void removeHandOverMark(const QString &dataDir);

signals:
    // Another start asked this one to show and focus its window.
    void showRequested();

private:
    bool listen();
    bool takeOverLockLeftUnderOurId();
    bool handOverPending() const;
    static void askPrimaryToShow(const QString &name);

    QString m_dataDir;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
