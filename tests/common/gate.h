#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <QObject>

// Holds coroutines back until the test opens it: `co_await gate.passed()` returns at once while it
// is open, else when it is opened.
class Gate : public QObject
{
    Q_OBJECT

public:
    bool isOpen = false;
    int waiting = 0;

    void open()
    {
        isOpen = true;
        emit opened();
    }
    void close() { isOpen = false; }

    QCoro::Task<void> passed()
    {
        if (isOpen)
            co_return;
        ++waiting;
        co_await qCoro(this, &Gate::opened);
        --waiting;
    }

signals:
    void opened();
};
