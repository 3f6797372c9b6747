/*
 * Reports the desktop's dark or light preference from two sources, the answer to one initial
 * question and the portal's change signal. Both pass through unwrap() and a number check before
 * darkChanged is emitted. They share m_changed, which lets an announced change win over an answer
 * that arrives later.
 */
#include "app/portal_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one variant, older versions of its Read in two.
QVariant unwrap(QVariant value)
{
    // Peels one layer per round and stops at the first value that is not a QDBusVariant. The limit
    // of four keeps a deeply nested value from holding the loop.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalColorScheme::PortalColorScheme(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before asking, so a change between the two steps is not missed. The slot is
    // looked up by this text, which must match its declaration.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    // Asked without waiting: a missing or slow portal must not hold up the window.
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    // As a child of this object the watcher goes away with it, even if no answer has come;
    // otherwise it deletes itself after the answer.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // A change announced meanwhile is newer than this answer.
        if (reply.isError() || m_changed)
            return;
        const QVariant value = unwrap(QVariant::fromValue(reply.value()));
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        if (ok)
            emit darkChanged(darkFromPortalValue(scheme));
    });
}

void PortalColorScheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The signal covers the portal's other settings too.
    if (group != kAppearance || key != kColorScheme)
        return;
    bool ok = false;
    const uint scheme = unwrap(value.variant()).toUInt(&ok);
    if (!ok)
        return;
    // Set after the value proved readable, so an unreadable announcement does not discard the
    // pending first answer.
    m_changed = true;
    emit darkChanged(darkFromPortalValue(scheme));
}
