// Sign-up with an e-mail code, log-in, devices and account deletion.

#include "http_util.h"
#include "routes.h"

#include <QHttpServer>
#include <QRegularExpression>

using namespace http_util;
using Method = QHttpServerRequest::Method;

namespace {

bool validEmail(const QString &email)
{
    static const QRegularExpression shape(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return shape.match(email).hasMatch();
}

// Trimming comes before the empty test, so a name of blanks is treated like a missing one and
// becomes "Unknown device". Longer names are cut to 80 UTF-16 units.
QString deviceNameOf(const Json &body)
{
    const QString name = field(body, "device").trimmed();
    return name.isEmpty() ? QStringLiteral("Unknown device") : name.left(80);
}

// Both /auth/verify and /auth/login end here, so a client gets the same token and user pair
// whichever way it came in. Callers must have checked the code or the password first; nothing is
// checked here.
QHttpServerResponse signedIn(Store &store, Account &account, const Json &body)
{
    const Device &device = store.signIn(account, deviceNameOf(body));
    return json(Json{{"token", device.token.toStdString()}, {"user", store.userJson(account)}});
}

} // namespace

// Handlers keep a reference to the store, so it must outlive the server. Those that need a
// signed-in caller test session.account before touching session.device, and return login_required
// when it is null.
void addAccountRoutes(QHttpServer &server, Store &store)
{
    server.route("/auth/register", Method::Post,
                 [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
                     // The qualified name is needed: inside its own initializer, a plain body
                     // would mean the variable being declared, not the function.
                     const auto body = http_util::body(request);
                     if (!body)
                         return error("bad_request", Status::BadRequest);
                     const QString email = field(*body, "email").trimmed();
                     // Unlike the address, the password is not trimmed, so blanks at its ends
                     // count. A missing field reads as an empty string and fails the length test
                     // below.
                     const QString password = field(*body, "password");
                     if (!validEmail(email))
                         return error("invalid_email", Status::BadRequest);
                     if (password.size() < 8)
                         return error("password_too_short", Status::BadRequest);
                     // An entry that was never confirmed does not block the address; only a
                     // confirmed one gives email_taken.
                     Account *account = store.account(email);
                     if (account && account->confirmed)
                         return error("email_taken", Status::Conflict);
                     if (!account) {
                         // operator[] creates the entry, which is why it comes after every check:
                         // a refused request leaves no half-made account behind.
                         account = &store.accounts[Store::keyOf(email)];
                         account->email = email;
                         // Drawn only when the entry is created, so registering again before
                         // confirming keeps the same subscription link.
                         account->subscriptionToken = Store::randomHex(16);
                     }
                     // Registering again before confirming replaces the password and sends a new code.
                     store.setPassword(*account, password);
                     // The reply carries no token. The client gets one from /auth/verify, once it
                     // sends this code back.
                     store.sendCode(*account);
                     return json(Json{{"pending", true}});
                 });

    server.route("/auth/verify", Method::Post,
                 [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
                     const auto body = http_util::body(request);
                     if (!body)
                         return error("bad_request", Status::BadRequest);
                     Account *account = store.account(field(*body, "email"));
                     // An unknown address, a confirmed account and an account with no code
                     // outstanding all get the same answer as a wrong code. The test for a code
                     // must precede the dereference below.
                     if (!account || account->confirmed || !account->code)
                         return error("invalid_code", Status::BadRequest);
                     // A reference, so that counting a wrong try changes the code kept in the
                     // account and not a copy.
                     PendingCode &code = *account->code;
                     // Tested before the code is compared: once kCodeTries wrong answers are
                     // counted, even the right code is refused.
                     if (code.tries >= Store::kCodeTries)
                         return error("too_many_attempts", Status::TooManyRequests);
                     if (QDateTime::currentDateTimeUtc() > code.expires)
                         return error("code_expired", Status::BadRequest);
                     // Only a mismatch counts as a try; an expired code returns earlier and leaves
                     // the count alone. Blanks around a pasted code are ignored.
                     if (field(*body, "code").trimmed() != code.code) {
                         ++code.tries;
                         return error("invalid_code", Status::BadRequest);
                     }
                     // From here on the confirmed test above turns away another verify, so the
                     // trial days below cannot be added again by repeating the request.
                     account->confirmed = true;
                     // Ends the life of the object that the code reference names, so nothing after
                     // this line may use it.
                     account->code.reset();
                     store.extend(*account, Store::kTrialDays, QStringLiteral("free"));
                     Store::say(QStringLiteral("account %1 confirmed, trial started").arg(account->email));
                     return signedIn(store, *account, *body);
                 });

    server.route("/auth/login", Method::Post,
                 [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
                     const auto body = http_util::body(request);
                     if (!body)
                         return error("bad_request", Status::BadRequest);
                     Account *account = store.account(field(*body, "email"));
                     // An unknown address and a wrong password share one answer. The null test
                     // comes first because checkPassword() is given the dereferenced account.
                     if (!account || !store.checkPassword(*account, field(*body, "password")))
                         return error("wrong_email_or_password", Status::Unauthorized);
                     // Reached only with the right password. An unconfirmed account gets a fresh
                     // code and the same pending reply as /auth/register, and no device is signed
                     // in until /auth/verify succeeds.
                     if (!account->confirmed) {
                         store.sendCode(*account);
                         return json(Json{{"pending", true}});
                     }
                     return signedIn(store, *account, *body);
                 });

    server.route("/auth/resend", Method::Post,
                 [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
                     const auto body = http_util::body(request);
                     if (!body)
                         return error("bad_request", Status::BadRequest);
                     // The same answer whether or not the address is known, so it reveals nothing.
                     Account *account = store.account(field(*body, "email"));
                     // A confirmed account gets the plain ok as well, but no code is sent.
                     if (account && !account->confirmed)
                         store.sendCode(*account);
                     return ok();
                 });

    server.route("/auth/logout", Method::Post,
                 [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
                     const auto session = store.sessionFor(bearer(request));
                     if (!session.account)
                         return error("login_required", Status::Unauthorized);
                     // Copied so that the comparison does not depend on session.device while
                     // removeIf rearranges the device list.
                     const QString id = session.device->id;
                     session.account->devices.removeIf([&](const Device &d) { return d.id == id; });
                     return ok();
                 });

    server.route("/me", Method::Get, [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
        const auto session = store.sessionFor(bearer(request));
        if (!session.account)
            return error("login_required", Status::Unauthorized);
        // Stamped only after the session check, so a refused request changes nothing.
        session.device->lastSeen = QDateTime::currentDateTimeUtc();
        return json(Json{{"user", store.userJson(*session.account)}});
    });

    server.route("/me/devices", Method::Get,
                 [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
                     const auto session = store.sessionFor(bearer(request));
                     if (!session.account)
                         return error("login_required", Status::Unauthorized);
                     // Stamped before the list is built, so the caller's own entry shows the time
                     // of this request.
                     session.device->lastSeen = QDateTime::currentDateTimeUtc();
                     Json list = Json::array();
                     for (const Device &device : session.account->devices) {
                         list.push_back(Json{{"id", device.id.toStdString()},
                                             {"name", device.name.toStdString()},
                                             {"signedInAt", Store::iso(device.signedInAt).toStdString()},
                                             {"lastSeen", Store::iso(device.lastSeen).toStdString()},
                                             {"current", device.id == session.device->id}});
                     }
                     return json(Json{{"devices", list}, {"limit", Store::kDeviceLimit}});
                 });

    server.route("/me/devices/<arg>", Method::Delete,
                 [&store](const QString &id, const QHttpServerRequest &request) -> QHttpServerResponse {
                     const auto session = store.sessionFor(bearer(request));
                     if (!session.account)
                         return error("login_required", Status::Unauthorized);
                     // Only the caller's own devices are searched, so an id from another account
                     // gives not_found. The caller may also name the device it is using, which has
                     // the effect of logging out.
                     if (session.account->devices.removeIf([&](const Device &d) { return d.id == id; }) == 0)
                         return error("not_found", Status::NotFound);
                     return ok();
                 });

    server.route(
        "/me/delete", Method::Post, [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
            const auto session = store.sessionFor(bearer(request));
            if (!session.account)
                return error("login_required", Status::Unauthorized);
            const auto body = http_util::body(request);
            if (!body)
                return error("bad_request", Status::BadRequest);
            // A valid session is not enough to delete the account; the password is asked for
            // again. The status is Forbidden, not Unauthorized, since the session itself is good.
            if (!store.checkPassword(*session.account, field(*body, "password")))
                return error("wrong_password", Status::Forbidden);
            // Copied because erasing the account destroys the string it comes from, and the
            // address is still needed for the key and the log line.
            const QString email = session.account->email;
            // Orders point to their account by e-mail address alone. Left in place, they would
            // pass the ownership test in ownOrder() for anyone who later registered the same
            // address.
            std::erase_if(store.orders, [&](const auto &entry) { return entry.second.email == email; });
            store.accounts.erase(Store::keyOf(email));
            Store::say(QStringLiteral("account %1 deleted").arg(email));
            return ok();
        });

    server.route(
        "/me/subscription", Method::Get, [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
            const auto session = store.sessionFor(bearer(request));
            if (!session.account)
                return error("login_required", Status::Unauthorized);
            return json(
                Json{{"url", (store.origin() + QStringLiteral("/sub/") + session.account->subscriptionToken)
                                 .toStdString()}});
        });
}
