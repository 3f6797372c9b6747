#pragma once

#include <QtGlobal>

class QNetworkReply;

// Size limits for answers we read whole, checked while they arrive: an endless or huge answer
// ends as a broken exchange long before it could fill memory, and parsing what is let through
// stays short.
namespace answer_limit {

inline constexpr qint64 kBackendJson = 4 * 1024 * 1024;
inline constexpr qint64 kConnections = 8 * 1024 * 1024;
inline constexpr qint64 kExitAddress = 64 * 1024;

// Aborts `reply` (OperationCanceledError) as soon as its answer announces or reaches more than
// `maxBytes`.
void cap(QNetworkReply *reply, qint64 maxBytes);

// Whether what the finished reply holds is past the limit (an answer that ended in the same
// moment as it crossed it).
bool exceeded(const QNetworkReply &reply, qint64 maxBytes);

} // namespace answer_limit
