#include "ui/plan_pricing.h"

#include <algorithm>
#include <cmath>

namespace ui {

std::optional<double> perMonthYuan(const PlanInfo &plan)
{
    if (plan.days <= 0 || plan.priceCents <= 0)
        return std::nullopt;
    return (plan.priceCents / 100.0) / (plan.days / 30.0);
}

std::optional<int> savePercent(const PlanInfo &plan, const QList<PlanInfo> &plans)
{
    if (plan.id == u"month")
        return std::nullopt;
    const auto reference = std::find_if(plans.begin(), plans.end(),
                                        [](const PlanInfo &candidate) { return candidate.id == u"month"; });
    if (reference == plans.end())
        return std::nullopt;
    const std::optional<double> monthly = perMonthYuan(*reference);
    const std::optional<double> own = perMonthYuan(plan);
    if (!monthly || !own)
        return std::nullopt;
    const double percent = std::round((1.0 - *own / *monthly) * 100.0);
    if (!(percent > 0))
        return std::nullopt;
    return int(percent);
}

QString exactYuan(qint64 cents)
{
    if (cents % 100 == 0)
        return QString::number(cents / 100);
    return amountText(cents);
}

QString amountText(qint64 cents)
{
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return sign + QString::number(magnitude / 100) + u'.' +
           QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

PaymentView paymentView(const QString &status, bool claimed, bool busy)
{
    if (status == u"paid")
        return PaymentView::success;
    if (status == u"rejected")
        return PaymentView::rejected;
    if (claimed)
        return PaymentView::waiting;
    return busy ? PaymentView::claiming : PaymentView::claim;
}

QString paymentViewName(PaymentView view)
{
    switch (view) {
    case PaymentView::success:
        return QStringLiteral("success");
    case PaymentView::rejected:
        return QStringLiteral("rejected");
    case PaymentView::waiting:
        return QStringLiteral("waiting");
    case PaymentView::claim:
        return QStringLiteral("claim");
    case PaymentView::claiming:
        return QStringLiteral("claiming");
    }
    return QStringLiteral("claim");
}

} // namespace ui
