#include "api/answer_limit.h"

#include <QNetworkReply>

namespace answer_limit {

void cap(QNetworkReply *reply, qint64 maxBytes)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maxBytes](qint64 received, qint64 total) {
                         if (received > maxBytes || total > maxBytes)
                             reply->abort();
                     });
}

} // namespace answer_limit
