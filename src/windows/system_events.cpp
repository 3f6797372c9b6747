#include "windows/system_events.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkInformation>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Windows sends the resume to every top-level window of the program; one is enough.
constexpr qint64 kSameResumeMs = 5000;

class PowerFilter : public QAbstractNativeEventFilter
{
public:
    explicit PowerFilter(SystemEvents *events)
        : m_events(events)
    {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG" || !message)
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        // PBT_APMRESUMEAUTOMATIC comes with every resume, whether or not a user is there.
        if (msg->message != WM_POWERBROADCAST || msg->wParam != PBT_APMRESUMEAUTOMATIC)
            return false;
        if (m_last.isValid() && m_last.elapsed() < kSameResumeMs)
            return false;
        m_last.start();
        emit m_events->resumed();
        return false;
    }

private:
    SystemEvents *m_events;
    QElapsedTimer m_last;
};
#endif

class PlatformEvents : public SystemEvents
{
public:
    PlatformEvents()
    {
#ifdef Q_OS_WIN
        m_filter = std::make_unique<PowerFilter>(this);
        QCoreApplication::instance()->installNativeEventFilter(m_filter.get());
#endif
    }

    ~PlatformEvents() override
    {
#ifdef Q_OS_WIN
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
#endif
    }

    void watchNetwork() override
    {
        if (m_watching)
            return;
        m_watching = true;
        // Where no backend is there (no network manager on the bus), only the resume is watched.
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            return;
        QNetworkInformation *info = QNetworkInformation::instance();
        m_reachability = info->reachability();
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability now) {
                    const bool back = now == QNetworkInformation::Reachability::Online &&
                                      m_reachability != QNetworkInformation::Reachability::Online;
                    m_reachability = now;
                    if (back)
                        emit networkChanged();
                });
        // Wi-Fi to cable and back can happen without ever being offline in between.
        connect(info, &QNetworkInformation::transportMediumChanged, this, [this, info]() {
            if (info->reachability() == QNetworkInformation::Reachability::Online)
                emit networkChanged();
        });
    }

private:
    bool m_watching = false;
    QNetworkInformation::Reachability m_reachability = QNetworkInformation::Reachability::Unknown;
#ifdef Q_OS_WIN
    std::unique_ptr<PowerFilter> m_filter;
#endif
};

} // namespace

std::unique_ptr<SystemEvents> SystemEvents::platform()
{
    return std::make_unique<PlatformEvents>();
}
