// The home screen's decisions as tables, and their QML face with the values AppState gives QML.
#include "i18n/catalogue.h"
#include "ui/home_logic.h"
#include "ui/home_logic_qml.h"

#include <QTest>
#include <QVariantMap>

#include <limits>

namespace {

PlanInfo plan(int days, int priceCents)
{
    PlanInfo p;
    p.days = days;
    p.priceCents = priceCents;
    return p;
}

// Without a third argument the user has no expiry date, which is a case of its own and not the
// same as an expired plan.
UserInfo user(const QString &plan, bool active, std::optional<QDateTime> expiresAt = std::nullopt)
{
    UserInfo u;
    u.plan = plan;
    u.active = active;
    u.expiresAt = expiresAt;
    return u;
}

} // namespace

// Most rules are checked twice, once through the ui functions with C++ structs and once through
// HomeLogic with the QVariant values QML passes, so the two faces cannot drift apart unnoticed.
// The HomeLogic functions are called without an object or a QML engine.
class TestHomeLogic : public QObject
{
    Q_OBJECT

private slots:
    void planState_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("state");
        // The active flag is decided first: an inactive user is expired whatever the plan. Among
        // active users only "vip" is premium, and any other plan name counts as a trial.
        QTest::newRow("vip, active") << "vip" << true << "premium";
        QTest::newRow("free, active") << "free" << true << "trial";
        QTest::newRow("other plan, active") << "basic" << true << "trial";
        QTest::newRow("vip, run out") << "vip" << false << "expired";
        QTest::newRow("free, run out") << "free" << false << "expired";
    }
    void planState()
    {
        QFETCH(QString, plan);
        QFETCH(bool, active);
        QFETCH(QString, state);
        QCOMPARE(ui::planStateName(ui::planState(user(plan, active))), state);
        QCOMPARE(HomeLogic::planState(QVariantMap{{"plan", plan}, {"active", active}}), state);
    }

    // The line shows the lowest price for 30 days, priceCents / 100 / days * 30. For the first row
    // that is 25 for the month plan and 199 / 365 * 30 = 16.356 for the year plan, so 16.4 is
    // shown.
    void priceLine_data()
    {
        QTest::addColumn<QList<PlanInfo>>("plans");
        QTest::addColumn<QString>("line");
        QTest::newRow("month and year: the year is cheaper per month")
            << QList<PlanInfo>{plan(30, 2500), plan(365, 19900)} << "Premium from ¥16.4/month";
        // 68 / 90 * 30 is 22.67. Whole-number division would first cut 6800 / 90 to 75 a day and
        // end at 22.5.
        QTest::newRow("real division, not whole days")
            << QList<PlanInfo>{plan(90, 6800)} << "Premium from ¥22.7/month";
        QTest::newRow("whole yuan without decimals")
            << QList<PlanInfo>{plan(30, 3000)} << "Premium from ¥30/month";
        QTest::newRow("a plan of 0 days is skipped")
            << QList<PlanInfo>{plan(0, 100), plan(30, 2500)} << "Premium from ¥25/month";
        // Taken at face value, -30 days would give -25 a month and win as the lowest price. A
        // price of 0, two rows down, would win in the same way.
        QTest::newRow("negative days are no plan")
            << QList<PlanInfo>{plan(-30, 2500), plan(30, 3000)} << "Premium from ¥30/month";
        QTest::newRow("a free plan is no price")
            << QList<PlanInfo>{plan(7, 0), plan(30, 3000)} << "Premium from ¥30/month";
        QTest::newRow("only plans of 0 days: no line") << QList<PlanInfo>{plan(0, 100)} << "";
        QTest::newRow("no plans: no line") << QList<PlanInfo>{} << "";
        // 2147483647 * 30 does not fit in a 32-bit int, so the calculation must be done in a wider
        // type or in floating point.
        QTest::newRow("largest price stays finite")
            << QList<PlanInfo>{plan(1, std::numeric_limits<int>::max())} << "Premium from ¥644245094.1/month";
    }
    void priceLine()
    {
        QFETCH(QList<PlanInfo>, plans);
        QFETCH(QString, line);
        QCOMPARE(ui::trialPriceLine(QStringLiteral("en"), plans), line);
        QVariantList maps;
        // The maps are read by key, so "days" and "priceCents" must keep the spelling HomeLogic
        // looks up.
        for (const PlanInfo &p : plans)
            maps.append(
                QVariantMap{{"id", "x"}, {"days", p.days}, {"priceCents", p.priceCents}, {"popular", false}});
        QCOMPARE(HomeLogic::trialPriceLine(QStringLiteral("en"), maps), line);
    }

    void trialTitle_data()
    {
        QTest::addColumn<QVariant>("daysLeft");
        QTest::addColumn<QString>("title");
        // Zero days is a real value with its own wording; only an invalid QVariant means that the
        // number is unknown.
        QTest::newRow("last day") << QVariant(0) << "Free trial: last day";
        QTest::newRow("days left") << QVariant(2) << "Free trial: 2 days left";
        QTest::newRow("one day left") << QVariant(1) << "Free trial: 1 day left";
        // Without an expiry date nothing says the trial ends today.
        QTest::newRow("no expiry date") << QVariant() << "Free trial";
    }
    void trialTitle()
    {
        QFETCH(QVariant, daysLeft);
        QFETCH(QString, title);
        QCOMPARE(HomeLogic::trialTitle(QStringLiteral("en"), daysLeft), title);
        // An invalid QVariant must become nullopt here, because toInt() would turn it into 0 and
        // ask for the last-day title.
        QCOMPARE(ui::trialTitle(QStringLiteral("en"),
                                daysLeft.isValid() ? std::optional<int>(daysLeft.toInt()) : std::nullopt),
                 title);
        // Runs for all the rows, including those whose title shows no number: the placeholder must
        // be gone from the Chinese text as well.
        QVERIFY(!HomeLogic::trialTitle(QStringLiteral("zh"), daysLeft).contains(QLatin1String("{n}")));
    }

    void planExpiryLine_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("hasDate");
        QTest::addColumn<QVariant>("daysLeft");
        QTest::addColumn<QString>("line");
        QTest::newRow("active") << true << true << QVariant(12)
                                << "Valid until \u20662025-03-07\u2069  ·  12 days left";
        QTest::newRow("active, one day")
            << true << true << QVariant(1) << "Valid until \u20662025-03-07\u2069  ·  1 day left";
        // Unlike the trial title, this line counts an unknown number of days as 0 while the plan
        // is active.
        QTest::newRow("active, days unknown")
            << true << true << QVariant() << "Valid until \u20662025-03-07\u2069  ·  0 days left";
        QTest::newRow("expired: no days part")
            << false << true << QVariant(0) << "Valid until \u20662025-03-07\u2069";
        // The date decides whether there is a line at all: without one, the active flag and the 3
        // days are ignored.
        QTest::newRow("no date: no line") << true << false << QVariant(3) << "";
    }
    void planExpiryLine()
    {
        QFETCH(bool, active);
        QFETCH(bool, hasDate);
        QFETCH(QVariant, daysLeft);
        QFETCH(QString, line);
        const QDateTime noon(QDate(2025, 3, 7), QTime(12, 0));
        // A missing date is an invalid QVariant under a key that is still present. The time is
        // local noon, well away from midnight, so the expected day stays 7 March.
        const QVariantMap map{
            {"plan", "free"}, {"active", active}, {"expiresAt", hasDate ? QVariant(noon) : QVariant()}};
        QCOMPARE(HomeLogic::planExpiryLine(QStringLiteral("en"), map, daysLeft), line);
    }

    // The day counts take the form their number needs in each language.
    void dayCountForms_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("daysLeft");
        // Russian picks the noun form by the last digits: 1 takes the singular and 22 follows 2,
        // but 11 takes the form for many although it ends in 1. The verb changes along with it.
        QTest::newRow("ru 1") << "ru" << 1 << "Пробный период: остался 1 день"
                              << "Остался 1 день";
        QTest::newRow("ru 22") << "ru" << 22 << "Пробный период: осталось 22 дня"
                               << "Осталось 22 дня";
        QTest::newRow("ru 11") << "ru" << 11 << "Пробный период: осталось 11 дней"
                               << "Осталось 11 дней";
        // Arabic has a dual, so for 2 the noun alone carries the number and no digit appears; from
        // 11 the digits return with another noun form.
        QTest::newRow("ar 2") << "ar" << 2 << "التجربة المجانية: يتبقّى يومان"
                              << "يتبقّى يومان";
        QTest::newRow("ar 11") << "ar" << 11 << "التجربة المجانية: يتبقّى 11 يومًا"
                               << "يتبقّى 11 يومًا";
        // French puts a no-break space before the colon, so a plain space in the catalogue would
        // fail this row.
        QTest::newRow("fr 1") << "fr" << 1 << "Essai gratuit\u00a0: 1 jour restant"
                              << "1 jour restant";
        QTest::newRow("zh 1") << "zh" << 1 << "免费试用：剩余 1 天"
                              << "剩余 1 天";
    }
    void dayCountForms()
    {
        QFETCH(QString, lang);
        QFETCH(int, days);
        QFETCH(QString, title);
        QFETCH(QString, daysLeft);
        QCOMPARE(ui::trialTitle(lang, days), title);
        const QString line =
            ui::planExpiryLine(lang, user("vip", true, QDateTime(QDate(2025, 3, 7), QTime(12, 0))), days);
        // Only the end of the line is compared, as the part before the separator is translated too
        // and is not in the table. The whole line is printed on failure.
        QVERIFY2(line.endsWith(QStringLiteral("  ·  ") + daysLeft), qPrintable(line));
    }

    // From 640 up there are two columns with a gap of 12 between them: (640 - 12) / 2 = 314 and
    // (1000 - 12) / 2 = 494. Below that, one tile takes the full width.
    void tiles_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("tileWidth");
        QTest::newRow("639: one column") << 639.0 << 1 << 639.0;
        QTest::newRow("640: two columns") << 640.0 << 2 << 314.0;
        QTest::newRow("wide") << 1000.0 << 2 << 494.0;
        QTest::newRow("narrow") << 320.0 << 1 << 320.0;
    }
    void tiles()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QFETCH(qreal, tileWidth);
        QCOMPARE(HomeLogic::tileColumns(width), columns);
        QCOMPARE(HomeLogic::tileWidth(width), tileWidth);
    }

    // In the disconnected and error states a tap toggles if canConnect is set, even while busy. If
    // it is not set, the tap refreshes the account, or does nothing when already busy.
    void taps_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("canConnect");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("toggles");
        QTest::addColumn<QString>("tap");
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("idle") << "disconnected" << true << false << true << "toggle"
                              << "Connect";
        QTest::newRow("busy still toggles") << "disconnected" << true << true << true << "toggle"
                                            << "Connect";
        QTest::newRow("nothing to connect to: loud refresh")
            << "disconnected" << false << false << true << "refreshAccount"
            << "Connect";
        QTest::newRow("nothing to connect to, busy") << "disconnected" << false << true << true << "none"
                                                     << "Connect";
        // While connecting or connected, a tap has to be able to end the connection, so canConnect
        // being false does not turn it into a refresh.
        QTest::newRow("connecting") << "connecting" << false << true << false << "toggle"
                                    << "Disconnect";
        QTest::newRow("connected") << "connected" << false << false << false << "toggle"
                                   << "Disconnect";
        QTest::newRow("failed") << "error" << true << false << true << "toggle"
                                << "Connect";
        QTest::newRow("failed, nothing to connect to")
            << "error" << false << false << true << "refreshAccount"
            << "Connect";
    }
    void taps()
    {
        QFETCH(QString, status);
        QFETCH(bool, canConnect);
        QFETCH(bool, busy);
        QFETCH(bool, toggles);
        QFETCH(QString, tap);
        QFETCH(QString, buttonName);
        // The toggles depend on the status alone: they accept taps when disconnected or after an
        // error, and neither canConnect nor busy changes that.
        QCOMPARE(HomeLogic::togglesAcceptTaps(status), toggles);
        QCOMPARE(HomeLogic::connectTap(status, canConnect, busy), tap);
        QCOMPARE(HomeLogic::connectButtonName(QStringLiteral("en"), status), buttonName);
    }

    // An error code takes priority and is translated, whatever the status. With no code, only the
    // error status yields a message, and only if the engine had not been running before: after a
    // stop, the status line already says what happened.
    void errorLine_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<QString>("line");
        QTest::newRow("code first") << "needs_admin"
                                    << "error" << false << "Connection failed"
                                    << i18n::trError("en", "needs_admin");
        QTest::newRow("engine failed to start") << ""
                                                << "error" << false << "Connection failed"
                                                << "The VPN engine failed to start.";
        QTest::newRow("engine stopped after it ran") << ""
                                                     << "error" << true << "VPN stopped unexpectedly"
                                                     << "";
        QTest::newRow("nothing to say") << ""
                                        << "connected" << false << "Connected"
                                        << "";
        // The status is not an error here, yet the line is filled, because a code that the
        // catalogue does not know still falls back to the generic text.
        QTest::newRow("unknown code: generic message")
            << "no_such_code"
            << "disconnected" << false << "Not connected" << i18n::tr("en", "err_generic");
    }
    void errorLine()
    {
        QFETCH(QString, error);
        QFETCH(QString, status);
        QFETCH(bool, stopped);
        QFETCH(QString, statusLine);
        QFETCH(QString, line);
        QCOMPARE(HomeLogic::errorLine(QStringLiteral("en"), error, status, stopped), line);
        // statusKey returns a catalogue key and not text, so it is translated before the
        // comparison.
        QCOMPARE(i18n::tr("en", HomeLogic::statusKey(status, stopped)), statusLine);
    }

    void formatsForQml()
    {
        QCOMPARE(HomeLogic::formatBytes(1536, true), QStringLiteral("1.5 KB/s"));
        // QML numbers arrive as doubles, and an undefined value becomes NaN. Converting NaN to an
        // integer is undefined behaviour in C++, so it has to be caught before the cast.
        QCOMPARE(HomeLogic::formatBytes(qQNaN()), QStringLiteral("0 B"));
        QCOMPARE(HomeLogic::formatDuration(3725000), QStringLiteral("01:02:05"));
        QCOMPARE(HomeLogic::formatDuration(-5000), QStringLiteral("00:00:00"));
    }
};

// No window is needed, so the guiless main creates only a QCoreApplication. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHomeLogic)
#include "tst_home_logic.moc"
