#include "ui/home_logic_qml.h"

#include "ui/formatters.h"
#include "ui/home_logic.h"

#include <QDateTime>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

CoreStatus statusOf(const QString &name)
{
    return ui::statusFromName(name).value_or(CoreStatus::disconnected);
}

std::optional<UserInfo> userOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QVariantMap map = value.toMap();
    UserInfo user;
    user.plan = map.value(QStringLiteral("plan")).toString();
    user.active = map.value(QStringLiteral("active")).toBool();
    const QVariant expires = map.value(QStringLiteral("expiresAt"));
    if (expires.isValid() && !expires.isNull() && expires.toDateTime().isValid())
        user.expiresAt = expires.toDateTime();
    return user;
}

std::optional<int> daysOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const int days = value.toInt(&ok);
    return ok ? std::optional<int>(days) : std::nullopt;
}

// A JavaScript number to a 64-bit count; NaN and the infinities are no count at all.
qint64 countOf(double value)
{
    if (!std::isfinite(value))
        return 0;
    return qint64(std::clamp(value, -9.0e18, 9.0e18));
}

} // namespace

HomeLogic::HomeLogic(QObject *parent)
    : QObject(parent)
{}

QString HomeLogic::planState(const QVariant &user)
{
    const std::optional<UserInfo> u = userOf(user);
    return u ? ui::planStateName(ui::planState(*u)) : QString();
}

QString HomeLogic::trialTitle(const QString &lang, const QVariant &daysLeft)
{
    return ui::trialTitle(lang, daysOf(daysLeft));
}

QString HomeLogic::trialPriceLine(const QString &lang, const QVariantList &plans)
{
    QList<PlanInfo> list;
    for (const QVariant &value : plans) {
        const QVariantMap map = value.toMap();
        PlanInfo plan;
        plan.days = map.value(QStringLiteral("days")).toInt();
        plan.priceCents = map.value(QStringLiteral("priceCents")).toInt();
        list.append(plan);
    }
    return ui::trialPriceLine(lang, list);
}

QString HomeLogic::planExpiryLine(const QString &lang, const QVariant &user, const QVariant &daysLeft)
{
    const std::optional<UserInfo> u = userOf(user);
    return u ? ui::planExpiryLine(lang, *u, daysOf(daysLeft)) : QString();
}

int HomeLogic::tileColumns(qreal width)
{
    return ui::tileColumns(width);
}

qreal HomeLogic::tileWidth(qreal width)
{
    return ui::tileWidth(width);
}

bool HomeLogic::togglesAcceptTaps(const QString &status)
{
    return ui::togglesAcceptTaps(statusOf(status));
}

QString HomeLogic::connectTap(const QString &status, bool canConnect, bool busy)
{
    return ui::connectTapName(ui::connectTap(statusOf(status), canConnect, busy));
}

QString HomeLogic::connectButtonName(const QString &lang, const QString &status)
{
    return ui::connectButtonName(lang, statusOf(status));
}

QString HomeLogic::errorLine(const QString &lang, const QString &error, const QString &status,
                             bool stoppedUnexpectedly)
{
    return ui::errorLine(lang, error.isEmpty() ? std::nullopt : std::optional<QString>(error),
                         statusOf(status), stoppedUnexpectedly);
}

QString HomeLogic::statusKey(const QString &status, bool stoppedUnexpectedly)
{
    return ui::statusKey(statusOf(status), stoppedUnexpectedly);
}

QString HomeLogic::formatBytes(double bytes, bool perSecond)
{
    return ui::formatBytes(countOf(bytes), perSecond);
}

QString HomeLogic::formatDuration(double milliseconds)
{
    return ui::formatDuration(std::chrono::milliseconds(countOf(milliseconds)));
}
