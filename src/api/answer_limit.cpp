#include "api/answer_limit.h"

#include <QNetworkReply>

namespace answer_limit {

void cap(QNetworkReply *reply, qint64 maxBytes)
{
    const auto check = [reply, maxBytes]() {
        bool announced = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if ((announced && length > maxBytes) || reply->bytesAvailable() > maxBytes)
            reply->abort();
    };
    // Both come for every piece that arrives, before the answer counts as finished.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QIODevice::readyRead, reply, check);
}

bool exceeded(const QNetworkReply &reply, qint64 maxBytes)
{
    return reply.bytesAvailable() > maxBytes;
}

} // namespace answer_limit
