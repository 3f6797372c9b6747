// A tray on the session bus for the benchmarks, as a desktop's panel offers one: the
// StatusNotifierWatcher that icons register with, and a host that, like a panel, reads each
// registered icon's properties (its picture, tooltip, menu) once. With it, a Qt program's
// QSystemTrayIcon finds a tray and the program starts as it does on a desktop. Prints "ready"
// once the watcher's name is taken:
//   dbus-run-session -- build/bench/tray_host
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>

#include <cstdio>

class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &serviceOrPath, const QDBusMessage &message)
    {
        // An item names its bus service, or only its path on the caller's connection.
        const bool path = serviceOrPath.startsWith(u'/');
        const QString service = path ? message.service() : serviceOrPath;
        const QString objectPath = path ? serviceOrPath : QStringLiteral("/StatusNotifierItem");
        m_items << service + objectPath;
        emit StatusNotifierItemRegistered(service + objectPath);
        // As a panel does: everything it shows of the icon, read once.
        QDBusMessage read = QDBusMessage::createMethodCall(
            service, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        read << QStringLiteral("org.kde.StatusNotifierItem");
        QDBusConnection::sessionBus().asyncCall(read);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &) {}

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString &item);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    StatusNotifierWatcher watcher;
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportScriptableContents |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "tray_host: no session bus, or a tray is already there\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "tray_host.moc"
