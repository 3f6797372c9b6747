/*
 * Converts the store to one JSON document and back. Each record type has a writer and a reader
 * that must agree on key names and types, built on small helpers for text and times. On reading, a
 * missing key, a wrong type or a bad time throws, and load catches that at one place and reports
 * it as a failure. The options are not part of the document, so they stay as the running process
 * set them.
 */
#include "store_file.h"

#include <QFile>
#include <QSaveFile>

namespace {

std::string text(const QString &value)
{
    return value.toStdString();
}

// Throws when the value is not a string, which load reports as an error.
QString qtext(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// A plain QDateTime converts to the optional, so required and optional times share this helper. A
// required time has to be valid, because an invalid one becomes empty text that qtime refuses.
Json time(const std::optional<QDateTime> &value)
{
    return value ? Json(Store::iso(*value).toStdString()) : Json(nullptr);
}

std::optional<QDateTime> qtime(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    // The format has to match the one in Store::iso.
    const QDateTime parsed = QDateTime::fromString(qtext(value), Qt::ISODateWithMs);
    if (!parsed.isValid())
        throw std::runtime_error("a time that does not read");
    return parsed;
}

Json accountJson(const Account &account)
{
    Json devices = Json::array();
    for (const Device &device : account.devices) {
        devices.push_back({{"id", text(device.id)},
                           {"name", text(device.name)},
                           {"signedInAt", time(device.signedInAt)},
                           {"lastSeen", time(device.lastSeen)},
                           {"token", text(device.token)}});
    }
    Json code = nullptr;
    if (account.code)
        code = {{"code", text(account.code->code)},
                {"expires", time(account.code->expires)},
                {"tries", account.code->tries}};
    // Salt and hash are written as hex because JSON strings must be UTF-8 and the hash is raw
    // bytes: its 32 bytes become 64 digits. The salt is already hex text and is encoded once more,
    // which accountFrom undoes with a single fromHex.
    return {{"email", text(account.email)},
            {"salt", account.salt.toHex().toStdString()},
            {"passwordHash", account.passwordHash.toHex().toStdString()},
            {"confirmed", account.confirmed},
            {"code", code},
            {"plan", text(account.plan)},
            {"expiresAt", time(account.expiresAt)},
            {"devices", devices},
            {"subscriptionToken", text(account.subscriptionToken)},
            {"redeemFailures", account.redeemFailures}};
}

// Reads with at(), which throws on a missing key. A field added to accountJson therefore makes
// older files fail to load unless it is read here with a default.
Account accountFrom(const Json &json)
{
    Account account;
    account.email = qtext(json.at("email"));
    account.salt = QByteArray::fromHex(QByteArray::fromStdString(json.at("salt").get<std::string>()));
    account.passwordHash =
        QByteArray::fromHex(QByteArray::fromStdString(json.at("passwordHash").get<std::string>()));
    account.confirmed = json.at("confirmed").get<bool>();
    if (const Json &code = json.at("code"); !code.is_null())
        account.code =
            PendingCode{qtext(code.at("code")), *qtime(code.at("expires")), code.at("tries").get<int>()};
    account.plan = qtext(json.at("plan"));
    account.expiresAt = qtime(json.at("expiresAt"));
    for (const Json &device : json.at("devices")) {
        account.devices.append(Device{qtext(device.at("id")), qtext(device.at("name")),
                                      *qtime(device.at("signedInAt")), *qtime(device.at("lastSeen")),
                                      qtext(device.at("token"))});
    }
    account.subscriptionToken = qtext(json.at("subscriptionToken"));
    account.redeemFailures = json.at("redeemFailures").get<int>();
    return account;
}

// Differs from Store::orderJson in that it includes the e-mail, without which a loaded order could
// not find its account.
Json orderJson(const Order &order)
{
    return {{"id", order.id},
            {"email", text(order.email)},
            {"plan", text(order.plan)},
            {"amountCents", order.amountCents},
            {"method", text(order.method)},
            {"note", text(order.note)},
            {"status", text(order.status)},
            {"createdAt", time(order.createdAt)},
            {"claimedAt", time(order.claimedAt)}};
}

Order orderFrom(const Json &json)
{
    Order order;
    order.id = json.at("id").get<qint64>();
    order.email = qtext(json.at("email"));
    order.plan = qtext(json.at("plan"));
    order.amountCents = json.at("amountCents").get<int>();
    order.method = qtext(json.at("method"));
    order.note = qtext(json.at("note"));
    order.status = qtext(json.at("status"));
    order.createdAt = *qtime(json.at("createdAt"));
    order.claimedAt = qtime(json.at("claimedAt"));
    return order;
}

} // namespace

namespace store_file {

Json toJson(const Store &store)
{
    // Starting from an explicit array, and from an object for the codes, makes an empty store
    // write [] and {} instead of null. The keys of accounts and orders are not written, since load
    // derives them from the e-mail and the id.
    Json accounts = Json::array();
    for (const auto &entry : store.accounts)
        accounts.push_back(accountJson(entry.second));
    Json orders = Json::array();
    for (const auto &entry : store.orders)
        orders.push_back(orderJson(entry.second));
    Json codes = Json::object();
    for (const auto &[code, redeem] : store.redeemCodes)
        codes[text(code)] = {{"plan", text(redeem.plan)}, {"days", redeem.days}, {"used", redeem.used}};
    return {{"accounts", accounts},
            {"orders", orders},
            {"redeemCodes", codes},
            {"nextOrderId", store.nextOrderId}};
}

bool load(Store &store, const QString &path, QString *error)
{
    QFile file(path);
    // Returns before anything is touched, so a first start keeps the store it was given.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    try {
        const Json json = Json::parse(file.readAll().toStdString());
        // Everything is read into a separate store first. If the last order in the file is bad,
        // the accounts read before it are dropped with this object and the caller's store keeps
        // its old content.
        Store loaded;
        for (const Json &account : json.at("accounts")) {
            Account read = accountFrom(account);
            // The key is worked out before the record is moved, because std::move is only a cast
            // and the members move inside the assignment. If two accounts share a key, the later
            // one stays.
            loaded.accounts[Store::keyOf(read.email)] = std::move(read);
        }
        for (const Json &order : json.at("orders")) {
            Order read = orderFrom(order);
            loaded.orders[read.id] = std::move(read);
        }
        for (const auto &[code, redeem] : json.at("redeemCodes").items()) {
            loaded.redeemCodes[QString::fromStdString(code)] = RedeemCode{
                qtext(redeem.at("plan")), redeem.at("days").get<int>(), redeem.at("used").get<bool>()};
        }
        loaded.nextOrderId = json.at("nextOrderId").get<qint64>();
        store.accounts = std::move(loaded.accounts);
        store.orders = std::move(loaded.orders);
        store.redeemCodes = std::move(loaded.redeemCodes);
        store.nextOrderId = loaded.nextOrderId;
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool save(const Store &store, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the content is written, so the tokens do not sit in a file that others may read.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::fromStdString(toJson(store).dump(2)));
    // QSaveFile writes to a temporary file and puts it in place of the old one only here. A failed
    // write makes commit return false and leaves the old file as it was.
    return file.commit();
}

} // namespace store_file
