#pragma once

#include <QMetaObject>

#include <chrono>
#include <coroutine>
#include <memory>

class QNetworkReply;

// How a wait for a network reply ended.
enum class ReplyEnd {
    finished,
    timedOut,
    // The reply was destroyed under the wait: its network manager went away.
    gone,
};

// `co_await ReplyWait(reply, limit)`: waits until the reply has finished, the limit has passed or
// the reply is destroyed. QCoro's own wait never resumes once the reply is destroyed, which leaves
// every coroutine waiting on it suspended for good when its network manager goes first. The
// waiter always resumes from the event loop, never inside the reply's signal or a destructor; a
// reply destroyed before that moment counts as gone, and a waiter destroyed before it is not resumed.
class ReplyWait
{
public:
    ReplyWait(QNetworkReply *reply, std::chrono::milliseconds limit);
    // Moved only before it is awaited (a co_await on a temporary may move it).
    ReplyWait(ReplyWait &&) noexcept;
    ReplyWait &operator=(ReplyWait &&) = delete;
    ~ReplyWait();

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> waiting);
    ReplyEnd await_resume() const;

private:
    struct Pending;

    QNetworkReply *m_reply;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<Pending> m_pending; // the event loop's resume holds it weakly
};
