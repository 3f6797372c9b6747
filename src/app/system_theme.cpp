/*
 * Keeps one dark flag, fed by the registry on Windows and by the desktop portal elsewhere. Both
 * sources go through set(), which emits darkChanged only when the value differs from the stored
 * one.
 */
#include "app/system_theme.h"

#include <QGuiApplication>

#ifdef Q_OS_WIN
#include <QSettings>
#include <qt_windows.h>
#else
#include "app/portal_color_scheme.h"
#endif

SystemTheme::SystemTheme(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_WIN
    // Nothing can be connected to darkChanged yet, so the owner has to ask dark() for the starting
    // value.
    readRegistry();
    QCoreApplication::instance()->installNativeEventFilter(this);
#else
    connect(new PortalColorScheme(this), &PortalColorScheme::darkChanged, this, &SystemTheme::set);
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

#ifdef Q_OS_WIN
void SystemTheme::readRegistry()
{
    // A missing value falls back to 1, which is light; only one that reads as 0 means dark.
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
