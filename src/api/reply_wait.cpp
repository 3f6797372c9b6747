#include "api/reply_wait.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

struct ReplyWait::Pending : std::enable_shared_from_this<Pending>
{
    std::coroutine_handle<> waiting;
    QPointer<QNetworkReply> reply;
    ReplyEnd end = ReplyEnd::finished;
    bool ended = false;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;
    std::unique_ptr<QTimer> limit;

    void stop(ReplyEnd how)
    {
        if (ended)
            return;
        ended = true;
        end = how;
        QObject::disconnect(finished);
        QObject::disconnect(destroyed);
        if (limit)
            limit->stop();
        // The waiter goes on from the event loop: by then its frame may be gone (nothing to resume)
        // or the reply may be (its network manager deleted it in between): then it is told so.
        const auto resume = [weak = weak_from_this()]() {
            if (const std::shared_ptr<Pending> self = weak.lock()) {
                if (!self->reply)
                    self->end = ReplyEnd::gone;
                self->waiting.resume();
            }
        };
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, resume, Qt::QueuedConnection);
        else
            resume();
    }
};

ReplyWait::ReplyWait(QNetworkReply *reply, std::chrono::milliseconds limit)
    : m_reply(reply)
    , m_limit(limit)
{}

ReplyWait::ReplyWait(ReplyWait &&) noexcept = default;

ReplyWait::~ReplyWait()
{
    // A frame destroyed while it waits must not be called into afterwards.
    if (m_pending) {
        QObject::disconnect(m_pending->finished);
        QObject::disconnect(m_pending->destroyed);
    }
}

bool ReplyWait::await_ready() const
{
    return m_reply->isFinished();
}

void ReplyWait::await_suspend(std::coroutine_handle<> waiting)
{
    m_pending = std::make_shared<Pending>();
    m_pending->waiting = waiting;
    m_pending->reply = m_reply;
    Pending *pending = m_pending.get();
    m_pending->finished = QObject::connect(m_reply, &QNetworkReply::finished, m_reply,
                                           [pending]() { pending->stop(ReplyEnd::finished); });
    m_pending->destroyed =
        QObject::connect(m_reply, &QObject::destroyed, [pending]() { pending->stop(ReplyEnd::gone); });
    m_pending->limit = std::make_unique<QTimer>();
    m_pending->limit->setSingleShot(true);
    QObject::connect(m_pending->limit.get(), &QTimer::timeout,
                     [pending]() { pending->stop(ReplyEnd::timedOut); });
    m_pending->limit->start(m_limit);
}

ReplyEnd ReplyWait::await_resume() const
{
    return m_pending ? m_pending->end : ReplyEnd::finished;
}
