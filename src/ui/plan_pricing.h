#pragma once

#include "models/plan_info.h"

#include <QList>
#include <QString>

#include <optional>

// What the plans and payment screens show about money and orders, decided here so the screens only
// bind: prices, the per-month line, the saving badge and which payment view an order is in.
namespace ui {

// Yuan per 30 days; none for a plan without days or without a price, which has no sensible rate.
std::optional<double> perMonthYuan(const PlanInfo &plan);

// The saving of a plan against the monthly plan's rate in whole percent, rounded half away from
// zero; none for the monthly plan itself, without a usable monthly rate, and for no saving at all.
std::optional<int> savePercent(const PlanInfo &plan, const QList<PlanInfo> &plans);

// A price in fen as yuan without the sign: whole amounts without decimals ("25"), others exactly
// ("19.99", "19.90") — a price the user pays is never rounded.
QString exactYuan(qint64 cents);

// An amount to pay in fen as yuan with exactly two decimals: "25.00".
QString amountText(qint64 cents);

// The payment screen for an order: the success view, the rejection message, the waiting card, or
// the "I've paid" button (busy while an operation runs).
enum class PaymentView { success, rejected, waiting, claim, claiming };
PaymentView paymentView(const QString &status, bool claimed, bool busy);
QString paymentViewName(PaymentView view);

} // namespace ui
