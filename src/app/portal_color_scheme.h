#pragma once

#include <QDBusVariant>
#include <QObject>

// The desktop portal's org.freedesktop.appearance color-scheme (Linux desktops): read once without
// blocking, then followed through the portal's change signal. Says nothing where no portal answers.
class PortalColorScheme : public QObject
{
    Q_OBJECT

public:
    explicit PortalColorScheme(QObject *parent = nullptr);

    // The portal's value: 1 prefers dark; 0 (no preference) and 2 (light) are light.
    static bool darkFromPortalValue(uint value) { return value == 1; }

signals:
    void darkChanged(bool dark);

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    bool m_changed = false; // a change was announced: a later answer to the first read is stale
};
