#include "app_state/preferences.h"

#include <QMetaType>

Preferences::Preferences()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Tarn"), QStringLiteral("TarnVPN")))
{
    load();
}

Preferences::Preferences(const QString &iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
    load();
}

void Preferences::load()
{
    const QStringList keys = m_settings->allKeys();
    for (const QString &key : keys)
        m_values.insert(key, m_settings->value(key));
}

std::optional<QString> Preferences::text(const char *key) const
{
    const QVariant value = m_values.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<int> Preferences::integer(const char *key) const
{
    const QVariant value = m_values.value(QLatin1String(key));
    if (!value.isValid() || value.typeId() == QMetaType::QStringList ||
        value.typeId() == QMetaType::QVariantList)
        return std::nullopt;
    // The INI format keeps numbers as text; the registry keeps them as numbers.
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<bool> Preferences::boolean(const char *key) const
{
    const QVariant value = m_values.value(QLatin1String(key));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return std::nullopt;
}

std::optional<QStringList> Preferences::list(const char *key) const
{
    const QVariant value = m_values.value(QLatin1String(key));
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QString:
        return QStringList{value.toString()};
    case QMetaType::QVariantList: {
        QStringList texts;
        for (const QVariant &item : value.toList()) {
            if (item.typeId() != QMetaType::QString)
                return std::nullopt;
            texts.append(item.toString());
        }
        return texts;
    }
    default:
        return std::nullopt;
    }
}

void Preferences::setText(const char *key, const QString &value)
{
    write(QLatin1String(key), value);
}

void Preferences::setInteger(const char *key, int value)
{
    write(QLatin1String(key), value);
}

void Preferences::setBoolean(const char *key, bool value)
{
    write(QLatin1String(key), value);
}

void Preferences::setList(const char *key, const QStringList &value)
{
    write(QLatin1String(key), value);
}

void Preferences::remove(const char *key)
{
    m_values.remove(QLatin1String(key));
    m_settings->remove(QLatin1String(key));
    m_settings->sync();
}

QString Preferences::location() const
{
    return m_settings->fileName();
}

void Preferences::write(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
    m_settings->setValue(key, value);
    m_settings->sync();
}
