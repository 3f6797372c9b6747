#include "app/session_end.h"

#include <QWindow>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

SessionEndGuard::SessionEndGuard(Steps steps)
    : m_steps(std::move(steps))
{}

SessionEndGuard::~SessionEndGuard()
{
    unblock();
}

bool SessionEndGuard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
#ifdef Q_OS_WIN
    if (eventType != "windows_generic_MSG" || !message)
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    switch (msg->message) {
    case WM_QUERYENDSESSION:
        // Every top-level window of the process gets the message, Qt's hidden ones too; the
        // reason is set once, and Qt answers as before (the session may end).
        block();
        return false;
    case WM_ENDSESSION:
        if (msg->wParam == FALSE) {
            unblock(); // someone cancelled: the program goes on
            return false;
        }
        if (m_holding) {
            // Another of our windows, while the first is held: Qt's own handling would quit
            // every event loop, the one running the way out included.
            if (result)
                *result = 0;
            return true;
        }
        if (m_ended)
            return false;
        m_holding = true;
        block();
        // The process ends once this returns: the way out runs to its end first.
        if (m_steps.quitToEnd)
            m_steps.quitToEnd();
        unblock();
        m_holding = false;
        m_ended = true;
        return false;
    default:
        return false;
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    Q_UNUSED(result);
    return false;
#endif
}

void SessionEndGuard::block()
{
#ifdef Q_OS_WIN
    if (m_blocked || !m_steps.window)
        return;
    QWindow *window = m_steps.window();
    if (!window)
        return;
    const QString reason = m_steps.reason ? m_steps.reason() : QString();
    const HWND handle = reinterpret_cast<HWND>(window->winId());
    if (ShutdownBlockReasonCreate(handle, reinterpret_cast<LPCWSTR>(reason.utf16())))
        m_blocked = window;
#endif
}

void SessionEndGuard::unblock()
{
#ifdef Q_OS_WIN
    if (m_blocked)
        ShutdownBlockReasonDestroy(reinterpret_cast<HWND>(m_blocked->winId()));
#endif
    m_blocked = nullptr;
}
