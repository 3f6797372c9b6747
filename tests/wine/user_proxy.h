#pragma once

// The user's proxy values in the registry, read and written through the registry API (QSettings),
// not through reg.exe, so the client's own way is checked against another.

#include <QSettings>
#include <QString>
#include <QTest>

#include <optional>

// The user's three values as the registry holds them.
struct UserProxy
{
    std::optional<QString> server;
    std::optional<QString> override;
    std::optional<int> enable;

    bool operator==(const UserProxy &) const = default;
};
Q_DECLARE_METATYPE(UserProxy)

inline char *toString(const UserProxy &p)
{
    const auto text = [](const std::optional<QString> &v) {
        return v ? u'"' + *v + u'"' : QStringLiteral("-");
    };
    return QTest::toString(QStringLiteral("server %1, override %2, enable %3")
                               .arg(text(p.server), text(p.override),
                                    p.enable ? QString::number(*p.enable) : QStringLiteral("-")));
}

namespace user_proxy {

inline const QString kInternetSettings =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
inline const QString kServer = QStringLiteral("ProxyServer");
inline const QString kOverride = QStringLiteral("ProxyOverride");
inline const QString kEnable = QStringLiteral("ProxyEnable");

inline UserProxy readRegistry()
{
    const QSettings key(kInternetSettings, QSettings::NativeFormat);
    UserProxy p;
    if (key.contains(kServer))
        p.server = key.value(kServer).toString();
    if (key.contains(kOverride))
        p.override = key.value(kOverride).toString();
    if (key.contains(kEnable))
        p.enable = key.value(kEnable).toInt();
    return p;
}

inline void writeRegistry(const UserProxy &p)
{
    QSettings key(kInternetSettings, QSettings::NativeFormat);
    for (const auto &[name, value] : {std::pair{kServer, p.server}, std::pair{kOverride, p.override}}) {
        if (value)
            key.setValue(name, *value);
        else
            key.remove(name);
    }
    if (p.enable)
        key.setValue(kEnable, *p.enable); // an int is stored as REG_DWORD
    else
        key.remove(kEnable);
    key.sync();
}

inline UserProxy clientProxy(int port)
{
    return {QStringLiteral("127.0.0.1:%1").arg(port),
            QStringLiteral("localhost;127.*;10.*;172.16.*;192.168.*;<local>"), 1};
}

} // namespace user_proxy
