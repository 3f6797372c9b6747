#include "app/system_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

#ifdef Q_OS_WIN
#include <QSettings>
#include <qt_windows.h>
#endif

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one variant, older versions of its Read in two.
QVariant unwrap(QVariant value)
{
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

SystemTheme::SystemTheme(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_WIN
    readRegistry();
    QCoreApplication::instance()->installNativeEventFilter(this);
#else
    watchPortal();
#endif
}

SystemTheme::~SystemTheme()
{
#ifdef Q_OS_WIN
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
#endif
}

void SystemTheme::set(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged(dark);
}

void SystemTheme::watchPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));

    // Asked without waiting: a missing or slow portal must not hold up the window.
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // A change announced meanwhile is newer than this answer.
        if (reply.isError() || m_portalChanged)
            return;
        const QVariant value = unwrap(QVariant::fromValue(reply.value()));
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        if (ok)
            set(darkFromPortalValue(scheme));
    });
}

void SystemTheme::onPortalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != kAppearance || key != kColorScheme)
        return;
    bool ok = false;
    const uint scheme = unwrap(value.variant()).toUInt(&ok);
    if (!ok)
        return;
    m_portalChanged = true;
    set(darkFromPortalValue(scheme));
}

#ifdef Q_OS_WIN
void SystemTheme::readRegistry()
{
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    set(personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0);
}

bool SystemTheme::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType == "windows_generic_MSG") {
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_SETTINGCHANGE)
            readRegistry();
    }
    return false;
}
#endif
