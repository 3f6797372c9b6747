#pragma once

#include <QDBusVariant>
#include <QObject>

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#endif

// Follows the operating system's light/dark setting. Linux: the desktop portal's
// org.freedesktop.appearance color-scheme, read once without blocking and then followed through its
// change signal. Windows: AppsUseLightTheme, read again on every settings change. Elsewhere, and
// where nothing answers: light.
class SystemTheme : public QObject
#ifdef Q_OS_WIN
    ,
                    public QAbstractNativeEventFilter
#endif
{
    Q_OBJECT

public:
    explicit SystemTheme(QObject *parent = nullptr);
    ~SystemTheme() override;

    bool dark() const { return m_dark; }

    // The portal's color-scheme value: 1 prefers dark; 0 (no preference) and 2 (light) are light.
    static bool darkFromPortalValue(uint value) { return value == 1; }

#ifdef Q_OS_WIN
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

signals:
    void darkChanged(bool dark);

private slots:
    void onPortalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void set(bool dark);
    void watchPortal();
#ifdef Q_OS_WIN
    void readRegistry();
#endif

    bool m_dark = false;
    bool m_portalChanged = false; // a change was announced: a later answer to the first read is stale
};
