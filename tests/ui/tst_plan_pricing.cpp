// Prices, the per-month line, the saving badge and the payment view chosen for an order.
#include "ui/formatters.h"
#include "ui/plan_pricing.h"

#include <QTest>

// Tests the pricing functions as pure arithmetic on tables, with no model or window. The bodies
// follow further down because their data uses the helpers and the catalogue defined in between.
class TestPlanPricing : public QObject
{
    Q_OBJECT

private slots:
    void cards_data();
    void cards();
    void exactPrices_data();
    void exactPrices();
    void paymentView_data();
    void paymentView();
};

namespace {

// Prices are whole cents, so 2500 is 25 yuan.
PlanInfo plan(const char *id, int days, int priceCents)
{
    return PlanInfo{QString::fromLatin1(id), days, priceCents, false};
}

// Per 30 days these cost 25, 22 and about 19.73 yuan; the saving is measured against the monthly
// plan.
const QList<PlanInfo> kCatalogue{plan("month", 30, 2500), plan("quarter", 90, 6600),
                                 plan("year", 365, 24000)};

} // namespace

void TestPlanPricing::cards_data()
{
    QTest::addColumn<QList<PlanInfo>>("plans");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("perMonth"); // "" for no line
    QTest::addColumn<int>("save");         // -1 for no badge

    QTest::newRow("month: its own rate, never a badge") << kCatalogue << 0 << "25" << -1;
    QTest::newRow("quarter saves 12%") << kCatalogue << 1 << "22" << 12;
    // 240 * 30 / 365 is 19.726, shown as 19.7. The saving is (25 - 19.726) / 25, or 21.1 %, shown
    // as 21.
    QTest::newRow("year: per-month 19.7 from real division, saves 21%") << kCatalogue << 2 << "19.7" << 21;
    QTest::newRow("no monthly plan: no badge anywhere")
        << QList<PlanInfo>{plan("quarter", 90, 6600)} << 0 << "22" << -1;
    // 10 yuan for 7 days comes to 42.857 for 30. That is a negative saving, so there is no badge.
    QTest::newRow("dearer than monthly: no badge")
        << QList<PlanInfo>{plan("month", 30, 2500), plan("week", 7, 1000)} << 1 << "42.9" << -1;
    QTest::newRow("same rate as monthly: no badge")
        << QList<PlanInfo>{plan("month", 30, 2500), plan("quarter", 90, 7500)} << 1 << "25" << -1;
    // 74.90 * 30 / 90 is 24.967, which rounds to "25.0" and keeps its decimal, whereas an exact 25
    // is written "25". The saving of 0.13 % rounds to 0, which counts as none.
    QTest::newRow("a saving rounding to 0%: no badge")
        << QList<PlanInfo>{plan("month", 30, 2500), plan("quarter", 90, 7490)} << 1 << "25.0" << -1;
    // 19.90 against 20 is a saving of 0.5 %, which becomes 1.
    QTest::newRow("half a percent rounds away from zero")
        << QList<PlanInfo>{plan("month", 30, 2000), plan("quarter", 30, 1990)} << 1 << "19.9" << 1;
    // Without days there is no rate to work out, and the division by zero must not be reached.
    QTest::newRow("zero days: no line, no badge")
        << QList<PlanInfo>{plan("month", 30, 2500), plan("gift", 0, 1000)} << 1 << "" << -1;
    QTest::newRow("zero price: no line, no badge")
        << QList<PlanInfo>{plan("month", 30, 2500), plan("free", 30, 0)} << 1 << "" << -1;
    // The quarter plan still gets its per-month line; just the badge goes, as there is nothing to
    // compare with.
    QTest::newRow("monthly plan without days: no reference")
        << QList<PlanInfo>{plan("month", 0, 2500), plan("quarter", 90, 6600)} << 1 << "22" << -1;
}

// Missing results become "" and -1, the marks the table uses for no line and no badge.
void TestPlanPricing::cards()
{
    QFETCH(QList<PlanInfo>, plans);
    QFETCH(int, index);
    QFETCH(QString, perMonth);
    QFETCH(int, save);

    const std::optional<double> rate = ui::perMonthYuan(plans.at(index));
    QCOMPARE(rate ? ui::_yuan(*rate) : QString(), perMonth);
    QCOMPARE(ui::savePercent(plans.at(index), plans).value_or(-1), save);
}

// The price drops its decimals for whole yuan, the amount keeps two throughout. Unlike the
// per-month rate, neither is rounded, so 1990 cents is "19.90" and not "19.9".
void TestPlanPricing::exactPrices_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");

    QTest::newRow("whole") << qint64(2500) << "25"
                           << "25.00";
    QTest::newRow("one decimal place") << qint64(1990) << "19.90"
                                       << "19.90";
    QTest::newRow("cents are never rounded") << qint64(1999) << "19.99"
                                             << "19.99";
    // Cents below 10 need the leading zero: 5 is "0.05", not "0.5".
    QTest::newRow("below one yuan") << qint64(5) << "0.05"
                                    << "0.05";
    QTest::newRow("zero") << qint64(0) << "0"
                          << "0.00";
}

void TestPlanPricing::exactPrices()
{
    QFETCH(qint64, cents);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    QCOMPARE(ui::exactYuan(cents), price);
    QCOMPARE(ui::amountText(cents), amount);
}

// The order's status decides first: paid and rejected win over a claim. A claim then wins over
// busy, which matters just for an open order nobody has claimed.
void TestPlanPricing::paymentView_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("view");

    // Runs these five cases with both values of busy and expects the same view, which shows that
    // busy does not affect them.
    for (const bool busy : {false, true}) {
        const QByteArray suffix = busy ? " while busy" : "";
        QTest::newRow("paid, never claimed" + suffix) << "paid" << false << busy << "success";
        QTest::newRow("paid after a claim" + suffix) << "paid" << true << busy << "success";
        QTest::newRow("rejected" + suffix) << "rejected" << false << busy << "rejected";
        QTest::newRow("rejected after a claim" + suffix) << "rejected" << true << busy << "rejected";
        QTest::newRow("claimed" + suffix) << "pending" << true << busy << "waiting";
    }
    QTest::newRow("open") << "pending" << false << false << "claim";
    QTest::newRow("open while busy: the button spins") << "pending" << false << true << "claiming";
    // A status the app does not know falls back to the claim view, as a pending one does.
    QTest::newRow("an unknown status is open") << "weird" << false << false << "claim";
}

void TestPlanPricing::paymentView()
{
    QFETCH(QString, status);
    QFETCH(bool, claimed);
    QFETCH(bool, busy);
    QFETCH(QString, view);
    // Compared by name, so a failure shows readable words instead of enum numbers.
    QCOMPARE(ui::paymentViewName(ui::paymentView(status, claimed, busy)), view);
}

QTEST_GUILESS_MAIN(TestPlanPricing)
#include "tst_plan_pricing.moc"
