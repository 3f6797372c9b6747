#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QString>

#include <functional>

class QWindow;

// Windows ends the process as soon as it has answered the end of the session (log off, restart,
// shut down), so the quit path, which restores the user's proxy with a few `reg` commands, would
// never finish and leave the proxy pointing at a dead port until the next start. This filter holds
// the end-of-session message until the quit path has ended (its own time limit included), and
// gives Windows the reason to show meanwhile. Elsewhere it does nothing: the session's end reaches
// the program as a signal or as commitDataRequest, and the quit path runs on the event loop.
class SessionEndGuard : public QAbstractNativeEventFilter
{
public:
    struct Steps
    {
        std::function<QWindow *()> window; // the window the reason is shown for
        std::function<QString()> reason;   // in the user's language
        std::function<void()> quitToEnd;   // runs the quit path; returns when it has ended
    };

    explicit SessionEndGuard(Steps steps);
    ~SessionEndGuard() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void block();
    void unblock();

    Steps m_steps;
    QPointer<QWindow> m_blocked;
    bool m_holding = false;
    bool m_ended = false;
};
