#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>
#include <optional>

namespace ping {
// How long one connection attempt may take.
inline constexpr std::chrono::milliseconds kConnectLimit{3000};
} // namespace ping

// The time to open a TCP connection to host:port, in whole milliseconds; the connection is
// dropped at once without sending anything. None when it is refused, the name does not
// resolve, or the limit passes first.
QCoro::Task<std::optional<int>> tcpPing(QString host, int port,
                                        std::chrono::milliseconds limit = ping::kConnectLimit);
