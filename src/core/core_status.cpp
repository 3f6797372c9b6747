#include "core/core_status.h"

QString coreStatusText(CoreStatus status)
{
    switch (status) {
    case CoreStatus::disconnected:
        return QStringLiteral("CoreStatus.disconnected");
    case CoreStatus::connecting:
        return QStringLiteral("CoreStatus.connecting");
    case CoreStatus::connected:
        return QStringLiteral("CoreStatus.connected");
    case CoreStatus::error:
        return QStringLiteral("CoreStatus.error");
    }
    return QStringLiteral("CoreStatus.unknown");
}
