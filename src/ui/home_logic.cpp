#include "ui/home_logic.h"

#include "i18n/catalogue.h"
#include "ui/formatters.h"
#include "ui/plan_pricing.h"

#include <cmath>

namespace ui {

namespace {

constexpr qreal kTwoColumnWidth = 640;
constexpr qreal kTileGap = 12;

} // namespace

PlanState planState(const UserInfo &user)
{
    if (!user.active)
        return PlanState::expired;
    return user.isVip() ? PlanState::premium : PlanState::trial;
}

QString planStateName(PlanState state)
{
    switch (state) {
    case PlanState::premium:
        return QStringLiteral("premium");
    case PlanState::trial:
        return QStringLiteral("trial");
    case PlanState::expired:
        break;
    }
    return QStringLiteral("expired");
}

std::optional<double> smallestMonthlyPrice(const QList<PlanInfo> &plans)
{
    std::optional<double> smallest;
    for (const PlanInfo &plan : plans) {
        const std::optional<double> monthly = perMonthYuan(plan);
        if (!monthly || !std::isfinite(*monthly))
            continue;
        if (!smallest || *monthly < *smallest)
            smallest = monthly;
    }
    return smallest;
}

QString trialTitle(const QString &lang, std::optional<int> daysLeft)
{
    if (!daysLeft)
        return i18n::tr(lang, QStringLiteral("plan_free"));
    if (*daysLeft <= 0)
        return i18n::tr(lang, QStringLiteral("trial_last_day"));
    return i18n::trCount(lang, QStringLiteral("trial_days_left"), *daysLeft)
        .replace(QLatin1String("{n}"), QString::number(*daysLeft));
}

QString trialPriceLine(const QString &lang, const QList<PlanInfo> &plans)
{
    const std::optional<double> price = smallestMonthlyPrice(plans);
    if (!price)
        return QString();
    return i18n::tr(lang, QStringLiteral("upgrade_from")).replace(QLatin1String("{price}"), _yuan(*price));
}

QString planExpiryLine(const QString &lang, const UserInfo &user, std::optional<int> daysLeft)
{
    if (!user.expiresAt)
        return QString();
    QString line =
        i18n::tr(lang, QStringLiteral("expires")) + QLatin1Char(' ') + formatDateInText(*user.expiresAt);
    if (user.active) {
        const int days = daysLeft.value_or(0);
        line += QStringLiteral("  ·  ") + i18n::trCount(lang, QStringLiteral("days_left"), days)
                                              .replace(QLatin1String("{n}"), QString::number(days));
    }
    return line;
}

int tileColumns(qreal width)
{
    return width >= kTwoColumnWidth ? 2 : 1;
}

qreal tileWidth(qreal width)
{
    const int columns = tileColumns(width);
    return (width - kTileGap * (columns - 1)) / columns;
}

bool togglesAcceptTaps(CoreStatus status)
{
    return status != CoreStatus::connected && status != CoreStatus::connecting;
}

ConnectTap connectTap(CoreStatus status, bool canConnect, bool busy)
{
    if (canConnect || !togglesAcceptTaps(status))
        return ConnectTap::toggle;
    return busy ? ConnectTap::none : ConnectTap::refreshAccount;
}

QString connectTapName(ConnectTap tap)
{
    switch (tap) {
    case ConnectTap::toggle:
        return QStringLiteral("toggle");
    case ConnectTap::refreshAccount:
        return QStringLiteral("refreshAccount");
    case ConnectTap::none:
        break;
    }
    return QStringLiteral("none");
}

QString connectButtonName(const QString &lang, CoreStatus status)
{
    return i18n::tr(lang, togglesAcceptTaps(status) ? QStringLiteral("btn_connect")
                                                    : QStringLiteral("btn_disconnect"));
}

QString statusKey(CoreStatus status, bool stoppedUnexpectedly)
{
    switch (status) {
    case CoreStatus::connecting:
        return QStringLiteral("status_connecting");
    case CoreStatus::connected:
        return QStringLiteral("status_connected");
    case CoreStatus::error:
        return stoppedUnexpectedly ? QStringLiteral("status_stopped") : QStringLiteral("status_error");
    case CoreStatus::disconnected:
        break;
    }
    return QStringLiteral("status_disconnected");
}

QString errorLine(const QString &lang, const std::optional<QString> &error, CoreStatus status,
                  bool stoppedUnexpectedly)
{
    if (error && !error->isEmpty())
        return i18n::trError(lang, *error);
    if (status == CoreStatus::error && !stoppedUnexpectedly)
        return i18n::tr(lang, QStringLiteral("err_core_failed"));
    return QString();
}

std::optional<CoreStatus> statusFromName(const QString &name)
{
    for (const CoreStatus status :
         {CoreStatus::disconnected, CoreStatus::connecting, CoreStatus::connected, CoreStatus::error}) {
        if (coreStatusText(status).endsWith(QLatin1Char('.') + name))
            return status;
    }
    return std::nullopt;
}

} // namespace ui
