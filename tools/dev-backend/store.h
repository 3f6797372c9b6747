/*
 * Defines the backend's records and the Store that keeps them in memory. An account owns its
 * devices and its pending code, while an order refers to its account by e-mail and to its plan by
 * id, so those strings must go on matching. The maps are public and can be read and changed
 * directly.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <map>
#include <optional>

using Json = nlohmann::ordered_json;

struct Device
{
    QString id;
    QString name;
    QDateTime signedInAt;
    QDateTime lastSeen;
    QString token;
};

struct PendingCode
{
    QString code;
    QDateTime expires;
    int tries = 0;
};

struct Account
{
    QString email;
    QByteArray salt;
    QByteArray passwordHash;
    bool confirmed = false;
    std::optional<PendingCode> code;
    // Stays as it is when the time runs out, so it says what the account may use only together
    // with expiresAt.
    QString plan = QStringLiteral("free");
    // Empty counts as not active; extend sets it.
    std::optional<QDateTime> expiresAt;
    QList<Device> devices;
    QString subscriptionToken;
    int redeemFailures = 0;
};

struct Order
{
    qint64 id = 0;
    QString email;
    QString plan;
    int amountCents = 0;
    QString method;
    QString note;
    // Only pending counts as open: pay accepts no other value and openOrders counts no other.
    QString status = QStringLiteral("pending");
    QDateTime createdAt;
    std::optional<QDateTime> claimedAt;
};

struct RedeemCode
{
    QString plan;
    int days = 0;
    bool used = false;
};

struct Plan
{
    QString id;
    int days = 0;
    int priceCents = 0;
    bool popular = false;
};

struct Options
{
    QString latestVersion = QStringLiteral("1.2.0");
    QString download = QStringLiteral("/download/TarnVPN-Setup.exe");
    std::optional<int> autoPaySeconds;
    // Becomes part of origin() and of the addresses in the server list, so it has to be the port
    // really bound, not a 0 that asks the system to choose.
    quint16 port = 0;
};

// All state of the development backend, in memory. Secrets (passwords, tokens) never reach the
// output; confirmation codes do, since there is no mail delivery.
class Store
{
public:
    static constexpr int kDeviceLimit = 3;
    static constexpr int kCodeTries = 5;
    static constexpr int kOpenOrderLimit = 3;
    static constexpr int kTrialDays = 3;
    static constexpr int kRedeemFailureLimit = 10;
    static constexpr std::chrono::minutes kCodeLifetime{10};

    Options options;
    std::map<QString, Account> accounts; // by lower-case e-mail address
    std::map<qint64, Order> orders;
    std::map<QString, RedeemCode> redeemCodes;
    // Must stay above the ids in use, since orders are keyed by id.
    qint64 nextOrderId = 1;

    // Spaces around the address and its case do not count, so different spellings lead to one
    // account.
    static QString keyOf(const QString &email) { return email.trimmed().toLower(); }
    static QString randomHex(int bytes);
    static QString iso(const QDateTime &time);
    static const QList<Plan> &plans();
    static const QStringList &methods();

    Account *account(const QString &email);
    void setPassword(Account &account, const QString &password);
    bool checkPassword(const Account &account, const QString &password) const;
    void sendCode(Account &account);

    // sessionFor sets both pointers or neither, so testing account is enough.
    struct Session
    {
        Account *account = nullptr;
        Device *device = nullptr;
    };
    Session sessionFor(const QString &token);
    Device &signIn(Account &account, const QString &deviceName);

    bool active(const Account &account) const;
    void extend(Account &account, int days, const QString &plan);
    Json userJson(const Account &account) const;
    Json orderJson(const Order &order) const;
    int openOrders(const QString &email) const;
    QString newOrderNote() const;
    // Marks an open order paid and extends its account; false when it is not open.
    bool pay(Order &order);

    // This server's own address; it listens on the loopback address only.
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(options.port); }

    static void say(const QString &line);
};
