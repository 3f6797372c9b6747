// A tunnel through the engine stand-in's local proxy, for tests that need live connections.
#pragma once

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

namespace test_support {

// A tunnel made with HTTP CONNECT to 127.0.0.1:targetPort; null when the proxy refuses it.
inline std::unique_ptr<QTcpSocket> tunnel(int proxyPort, int targetPort)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, quint16(proxyPort));
    if (!socket->waitForConnected(2000))
        return nullptr;
    socket->write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n")
                      .arg(targetPort)
                      .toLatin1());
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
        answer += socket->readAll();
    return answer.startsWith("HTTP/1.1 200") ? std::move(socket) : nullptr;
}

} // namespace test_support
