// What the screens see: records as plain maps, actions as tasks that resolve to their outcome.
#include "app_state/app_state.h"

#include "app_state/link_policy.h"
#include "app_state/single_instance.h"
#include "i18n/catalogue.h"
#include "ui/formatters.h"
#include "ui/plan_pricing.h"
#include "windows/admin_rights.h"

#include <QDesktopServices>
#include <QVariantMap>

namespace {

// Translates the state into values QML can read and wraps the coroutines as QCoro::QmlTask. The
// getters build fresh maps and lists from the members on each call; a missing record or date
// becomes an invalid QVariant, which QML sees as undefined, and missing text an empty string. Most
// task wrappers just forward to a flow that already resolves to an outcome code. The link and
// backend wrappers call functions whose exceptions reach them, so they turn those into values
// themselves. Restarting as administrator also leaves a mark in the data directory for the
// elevated copy.
QVariant dateOrNull(const std::optional<QDateTime> &moment)
{
    return moment ? QVariant(*moment) : QVariant();
}

QString dateText(const std::optional<QDateTime> &moment)
{
    return moment ? ui::formatDateInText(*moment) : QString();
}

QVariantList numbers(const QList<qint64> &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const qint64 value : values)
        list.append(value);
    return list;
}

} // namespace

QVariantList AppState::qmlLanguages() const
{
    QVariantList languages;
    for (const i18n::Language &language : i18n::languageNames())
        languages.append(
            QVariantMap{{QStringLiteral("code"), language.code}, {QStringLiteral("name"), language.name}});
    return languages;
}

// The expiry goes out twice, as a date to calculate with and as finished text. An account without
// one gives undefined and an empty string.
QVariant AppState::qmlUser() const
{
    if (!m_user)
        return QVariant();
    return QVariantMap{{QStringLiteral("email"), m_user->email},
                       {QStringLiteral("plan"), m_user->plan},
                       {QStringLiteral("isVip"), m_user->isVip()},
                       {QStringLiteral("active"), m_user->active},
                       {QStringLiteral("expiresAt"), dateOrNull(m_user->expiresAt)},
                       {QStringLiteral("expiresDate"), dateText(m_user->expiresAt)}};
}

// Keeps "no expiry known" (undefined) apart from 0, which means expired.
QVariant AppState::qmlDaysLeft() const
{
    const std::optional<int> days = daysLeft();
    return days ? QVariant(*days) : QVariant();
}

QVariantList AppState::qmlDevices() const
{
    QVariantList list;
    for (const DeviceInfo &device : m_devices) {
        list.append(QVariantMap{{QStringLiteral("id"), device.id},
                                {QStringLiteral("name"), device.name},
                                {QStringLiteral("current"), device.current},
                                {QStringLiteral("lastSeen"), dateOrNull(device.lastSeen)},
                                {QStringLiteral("lastSeenDate"), dateText(device.lastSeen)}});
    }
    return list;
}

QVariant AppState::qmlLastRedeem() const
{
    if (!m_lastRedeem)
        return QVariant();
    return QVariantMap{{QStringLiteral("plan"), m_lastRedeem->first},
                       {QStringLiteral("days"), m_lastRedeem->second}};
}

// Points at the Android part of the links page by adding a fragment, so the path ends in
// "/get#android". Without a base address the result is empty, not a bare fragment.
QString AppState::qmlAndroidUrl() const
{
    const std::optional<QString> links = linksUrl();
    return links ? *links + QStringLiteral("#android") : QString();
}

QVariantList AppState::qmlPlans() const
{
    QVariantList list;
    for (const PlanInfo &plan : m_plans) {
        // Display texts: price without the sign, the per-month line's amount ("" for none), and
        // the saving in percent (null for no badge).
        const std::optional<double> perMonth = ui::perMonthYuan(plan);
        // Takes the whole list besides the plan itself, so a change to one plan can alter the
        // badge of another.
        const std::optional<int> saving = ui::savePercent(plan, m_plans);
        list.append(QVariantMap{{QStringLiteral("id"), plan.id},
                                {QStringLiteral("days"), plan.days},
                                {QStringLiteral("priceCents"), plan.priceCents},
                                {QStringLiteral("popular"), plan.popular},
                                {QStringLiteral("price"), ui::exactYuan(plan.priceCents)},
                                {QStringLiteral("perMonth"), perMonth ? ui::_yuan(*perMonth) : QString()},
                                {QStringLiteral("save"), saving ? QVariant(*saving) : QVariant()}});
    }
    return list;
}

// The view name depends on busy() as well as on the order, so this map can change while m_order
// stays the same. A change of busy therefore has to reach QML as a change of the order too.
QVariant AppState::qmlOrder() const
{
    if (!m_order)
        return QVariant();
    return QVariantMap{{QStringLiteral("id"), m_order->id},
                       {QStringLiteral("amountCents"), m_order->amountCents},
                       {QStringLiteral("method"), m_order->method},
                       {QStringLiteral("note"), m_order->note},
                       {QStringLiteral("status"), m_order->status},
                       {QStringLiteral("claimed"), m_order->claimed},
                       {QStringLiteral("amount"), ui::amountText(m_order->amountCents)},
                       {QStringLiteral("view"),
                        ui::paymentViewName(ui::paymentView(m_order->status, m_order->claimed, busy()))}};
}

// Reads shownStatus(), not the status of the core, so the screens follow what AppState chooses to
// show.
QString AppState::qmlStatus() const
{
    // "CoreStatus.connected" -> "connected"
    const QString text = coreStatusText(shownStatus());
    // In "CoreStatus.connected" the dot is at index 10, so the text from index 11 on remains.
    // Without a dot indexOf gives -1 and mid(0) returns the text whole.
    return text.mid(text.indexOf(u'.') + 1);
}

QVariantList AppState::qmlUpHistory() const
{
    return numbers(m_core->upHistory());
}

QVariantList AppState::qmlDownHistory() const
{
    return numbers(m_core->downHistory());
}

QCoro::QmlTask AppState::toggleConnectTask()
{
    return toggleConnect();
}

// The references need to last only for this call: login takes its strings by value, so the
// coroutine holds its own copies while it is suspended. The other wrappers with text arguments
// rely on the same rule.
QCoro::QmlTask AppState::loginTask(const QString &email, const QString &password, bool registerAccount)
{
    return login(email, password, registerAccount);
}

QCoro::QmlTask AppState::verifyCodeTask(const QString &code)
{
    return verifyCode(code);
}

QCoro::QmlTask AppState::resendCodeTask()
{
    return resendCode();
}

// Fixed to the loud mode: a refresh asked for by a screen reports its failure.
QCoro::QmlTask AppState::refreshAccountTask()
{
    return refreshAccount(false);
}

QCoro::QmlTask AppState::logoutTask()
{
    return logout();
}

QCoro::QmlTask AppState::loadDevicesTask(bool quiet)
{
    return loadDevices(quiet);
}

QCoro::QmlTask AppState::removeDeviceTask(const QString &id)
{
    return removeDevice(id);
}

QCoro::QmlTask AppState::deleteAccountTask(const QString &password)
{
    return deleteAccount(password);
}

QCoro::QmlTask AppState::loadPlansTask()
{
    return loadPlans();
}

QCoro::QmlTask AppState::startOrderTask(const QString &plan, const QString &method)
{
    return startOrder(plan, method);
}

QCoro::QmlTask AppState::claimOrderTask()
{
    return claimOrder();
}

QCoro::QmlTask AppState::redeemTask(const QString &code)
{
    return redeem(code);
}

QCoro::QmlTask AppState::shareLinkTask()
{
    // The lambda captures nothing and takes the pointer as a parameter on purpose. Parameters are
    // copied into the coroutine frame, while captures would live in the temporary closure, which
    // is destroyed as soon as this return statement ends, with the request still out.
    return [](QPointer<AppState> self) -> QCoro::Task<QVariant> {
        // An empty code means success. The link and qr keys exist only then, so QML has to look at
        // the code first.
        QVariantMap result{{QStringLiteral("code"), QString()}};
        try {
            const ShareInfo share = co_await self->shareLink();
            result.insert(QStringLiteral("link"), share.link);
            result.insert(QStringLiteral("qr"), share.qr);
        } catch (const ApiException &e) {
            result.insert(QStringLiteral("code"), e.code());
        } catch (const std::exception &) {
            // Failures without a code of their own share this general one, so the task resolves to
            // a map here too.
            result.insert(QStringLiteral("code"), QStringLiteral("error"));
        }
        co_return result;
    }(this);
}

// Same contract as shareLinkTask, but with no qr key.
QCoro::QmlTask AppState::subscriptionLinkTask()
{
    return [](QPointer<AppState> self) -> QCoro::Task<QVariant> {
        QVariantMap result{{QStringLiteral("code"), QString()}};
        try {
            result.insert(QStringLiteral("link"), co_await self->subscriptionLink());
        } catch (const ApiException &e) {
            result.insert(QStringLiteral("code"), e.code());
        } catch (const std::exception &) {
            result.insert(QStringLiteral("code"), QStringLiteral("error"));
        }
        co_return result;
    }(this);
}

QCoro::QmlTask AppState::setBackendsTask(const QStringList &lines)
{
    // The list is a parameter by value for the same reason as the pointer: the caller's reference
    // may be gone by the time the coroutine resumes.
    return [](QPointer<AppState> self, QStringList lines) -> QCoro::Task<QVariant> {
        try {
            co_return QVariant(co_await self->setBackends(lines));
        } catch (const std::exception &e) {
            qWarning("saving the backend addresses: %s", e.what());
            // A failed save resolves to an empty list; the reason goes to the log alone.
            co_return QVariant(QStringList());
        }
    }(this, lines);
}

QCoro::QmlTask AppState::restartAsAdminTask()
{
    return restartAsAdmin();
}

// The result has two types: a string is the code of a refusal, made before anything was started; a
// bool says whether the elevated copy was started. QML has to tell them apart, since a non-empty
// string is also true in a condition.
QCoro::Task<QVariant> AppState::restartAsAdmin()
{
    QPointer<AppState> self(this);
    // Checked before anything else: the prompt would ask for another account, whose copy would
    // not be this user's program at all.
    if (!m_administratorAccount)
        co_return QVariant(QStringLiteral("admin_account_needed"));
    // An empty string means nothing stands in the way. This is asked before the mark is left, so a
    // refusal has nothing to clean up.
    const QString refusal = m_relaunchRefusal();
    if (!refusal.isEmpty())
        co_return QVariant(refusal);
    // A local copy, because this object may be gone after the co_await and the mark must still be
    // removable.
    const QString dataDir = m_dataDir;
    // The elevated copy must wait for this one to restore the proxy, not step back at once.
    SingleInstance::leaveHandOverMark(dataDir);
    // Stays false if the launch throws, so an exception takes the same way out as a launch that
    // reports failure.
    bool started = false;
    try {
        // A launcher set on the object takes precedence over the free function relaunchAsAdmin.
        if (m_relaunchAsAdmin)
            started = co_await m_relaunchAsAdmin();
        else
            started = co_await relaunchAsAdmin();
    } catch (const std::exception &) {
    }
    if (!started) {
        // No copy is coming to take over, so the mark must not stay for a later start to find.
        SingleInstance::removeHandOverMark(dataDir);
        co_return QVariant(false);
    }
    // Asked for only once the other copy is started; after a failed launch this one keeps running.
    if (self)
        emit self->quitRequested();
    co_return QVariant(true);
}

QString AppState::qrUrlFor(const QString &method) const
{
    return qrUrl(method).value_or(QString());
}

bool AppState::openLink(const QString &url) const
{
    // Strict parsing makes a malformed address invalid instead of quietly repairing it, so the
    // policy judges the text as it was given.
    const QUrl link(url, QUrl::StrictMode);
    if (!link_policy::isSafeAddress(link))
        return false;
    // False can thus mean a refused address or a system that could not open it.
    return QDesktopServices::openUrl(link);
}
