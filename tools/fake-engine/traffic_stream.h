#pragma once

#include <QHttpServerResponder>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <optional>

class ConnectionRegistry;

// One open `/traffic` answer: a chunked body that never ends, one sample line per period, from
// the bytes that really went through the proxy since the previous line.
class TrafficStream : public QObject
{
    Q_OBJECT

public:
    struct Script
    {
        int periodMs = 1000;
        // When set, exactly these lines are sent, one per period, instead of measured samples.
        std::optional<QStringList> lines;
        bool garbage = false; // a line that is not JSON before every sample
    };

    TrafficStream(QHttpServerResponder &&responder, ConnectionRegistry *registry, Script script,
                  QObject *parent = nullptr);

private:
    void tick();
    bool send(const QByteArray &line);

    // The responder's socket goes away with the client; every write checks it first.
    std::shared_ptr<QHttpServerResponder> m_responder;
    QPointer<QTcpSocket> m_socket;
    ConnectionRegistry *m_registry;
    Script m_script;
    QTimer m_timer;
    qint64 m_lastUp = 0;
    qint64 m_lastDown = 0;
    bool m_headersSent = false;
};
