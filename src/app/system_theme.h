#pragma once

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

#ifdef Q_OS_WIN
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

signals:
    void darkChanged(bool dark);

private:
    void set(bool dark);
#ifdef Q_OS_WIN
    void readRegistry();
#endif

    bool m_dark = false;
};
