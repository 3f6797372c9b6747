/*
 * Applies the account, sign-in and payment rules to data held in memory. signIn creates a device
 * with a token, sessionFor leads a later request's token back to that device and its account, and
 * pay turns a pending order into account time through extend, which active then reads. Nothing
 * here writes to disk or takes a lock, so saving after a change and keeping calls from overlapping
 * are left to the caller.
 */
#include "store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cstdio>

QString Store::randomHex(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (char &c : data)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(data.toHex());
}

QString Store::iso(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

const QList<Plan> &Store::plans()
{
    static const QList<Plan> list{
        {QStringLiteral("month"), 30, 2500, false},
        {QStringLiteral("quarter"), 90, 6600, true},
        {QStringLiteral("year"), 365, 24000, false},
    };
    return list;
}

const QStringList &Store::methods()
{
    static const QStringList list{QStringLiteral("alipay"), QStringLiteral("wechat")};
    return list;
}

Account *Store::account(const QString &email)
{
    const auto it = accounts.find(keyOf(email));
    return it == accounts.end() ? nullptr : &it->second;
}

void Store::setPassword(Account &account, const QString &password)
{
    // The salt must be renewed first because the hash covers it. What is hashed is its 32 hex
    // characters, not the 16 bytes behind them, and checkPassword has to join salt and password in
    // the same order.
    account.salt = randomHex(16).toLatin1();
    account.passwordHash =
        QCryptographicHash::hash(account.salt + password.toUtf8(), QCryptographicHash::Sha256);
}

bool Store::checkPassword(const Account &account, const QString &password) const
{
    return QCryptographicHash::hash(account.salt + password.toUtf8(), QCryptographicHash::Sha256) ==
           account.passwordHash;
}

// Replaces any earlier code and starts the tries at 0 again. Leading zeros are kept, so 42 becomes
// 000042.
void Store::sendCode(Account &account)
{
    const auto value = QRandomGenerator::system()->bounded(1000000);
    account.code = PendingCode{QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0')),
                               QDateTime::currentDateTimeUtc().addSecs(
                                   std::chrono::duration_cast<std::chrono::seconds>(kCodeLifetime).count()),
                               0};
    say(QStringLiteral("code for %1: %2").arg(account.email, account.code->code));
}

// The pointers lead into the store itself, so changes made through them last. Adding or removing a
// device of the account can leave the device pointer dangling.
Store::Session Store::sessionFor(const QString &token)
{
    if (token.isEmpty())
        return {};
    for (auto &[key, account] : accounts) {
        for (Device &device : account.devices) {
            if (device.token == token)
                return {&account, &device};
        }
    }
    return {};
}

Device &Store::signIn(Account &account, const QString &deviceName)
{
    // Beyond the limit the device signed in longest ago is signed out.
    while (account.devices.size() >= kDeviceLimit) {
        auto oldest =
            std::min_element(account.devices.begin(), account.devices.end(),
                             [](const Device &a, const Device &b) { return a.signedInAt < b.signedInAt; });
        say(QStringLiteral("device %1 of %2 signed out by the device limit").arg(oldest->id, account.email));
        account.devices.erase(oldest);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The token is 64 hex characters long. The returned reference holds only until the device list
    // changes again.
    account.devices.append(Device{randomHex(6), deviceName, now, now, randomHex(32)});
    return account.devices.last();
}

bool Store::active(const Account &account) const
{
    return account.expiresAt && *account.expiresAt > QDateTime::currentDateTimeUtc();
}

void Store::extend(Account &account, int days, const QString &plan)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Remaining time is kept: 10 days left plus 30 gives 40 days from now, while a lapsed account
    // starts from now and not from its old date.
    const QDateTime from = active(account) ? *account.expiresAt : now;
    account.expiresAt = from.addDays(days);
    account.plan = plan;
}

Json Store::userJson(const Account &account) const
{
    Json user;
    user["email"] = account.email.toStdString();
    user["plan"] = account.plan.toStdString();
    user["expiresAt"] = account.expiresAt ? Json(iso(*account.expiresAt).toStdString()) : Json(nullptr);
    user["active"] = active(account);
    return user;
}

Json Store::orderJson(const Order &order) const
{
    Json json;
    json["id"] = order.id;
    json["plan"] = order.plan.toStdString();
    json["amountCents"] = order.amountCents;
    json["method"] = order.method.toStdString();
    json["note"] = order.note.toStdString();
    json["status"] = order.status.toStdString();
    json["createdAt"] = iso(order.createdAt).toStdString();
    json["claimedAt"] = order.claimedAt ? Json(iso(*order.claimedAt).toStdString()) : Json(nullptr);
    return json;
}

int Store::openOrders(const QString &email) const
{
    int count = 0;
    for (const auto &[id, order] : orders) {
        if (order.email == email && order.status == u"pending")
            ++count;
    }
    return count;
}

QString Store::newOrderNote() const
{
    // Short, unambiguous when read aloud or typed on a phone.
    static const QString alphabet = QStringLiteral("ABCDEFGHJKMNPQRSTUVWXYZ23456789");
    for (;;) {
        QString note = QStringLiteral("T");
        for (int i = 0; i < 5; ++i)
            note += alphabet.at(QRandomGenerator::system()->bounded(alphabet.size()));
        // 31 characters in five places give 28,629,151 notes. Orders of every status are compared,
        // so a note points to one order.
        const bool taken = std::any_of(orders.begin(), orders.end(),
                                       [&](const auto &entry) { return entry.second.note == note; });
        if (!taken)
            return note;
    }
}

bool Store::pay(Order &order)
{
    // Keeps a second call for the same order from extending the account again.
    if (order.status != u"pending")
        return false;
    order.status = QStringLiteral("paid");
    int days = 0;
    for (const Plan &plan : plans()) {
        if (plan.id == order.plan)
            days = plan.days;
    }
    // The account gets the plan vip, the value lockedFor compares with; order.plan only sets the
    // days, such as 90 for quarter. Without a matching account the order still becomes paid.
    if (Account *owner = account(order.email))
        extend(*owner, days, QStringLiteral("vip"));
    say(QStringLiteral("order %1 paid (%2 days)").arg(order.id).arg(days));
    return true;
}

void Store::say(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // A piped stdout is block-buffered, so without the flush a parent process would see the line
    // late.
    std::fflush(stdout);
}
