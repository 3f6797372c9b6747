/*
 * Copies the whole store into a hash when constructed, then answers the typed readers from that
 * hash alone. The setters and remove() all go through write(), which changes the hash first and
 * the QSettings handle second, then syncs and checks the status. The function that opened the
 * handle is kept, so that write() can replace a handle left in an error state.
 */
#include "app_state/preferences.h"

#include "app_state/plain_ini.h"

#include <QMetaType>

// The file is read as plain values (plain_ini): Qt's own INI reader would decode any value written
// as a serialized variant, whatever size it claims. The registry of Windows stays Qt's own.
Preferences::Preferences()
    : m_open([] {
#ifdef Q_OS_WIN
        const QSettings::Format format = QSettings::NativeFormat;
#else
        const QSettings::Format format = plain_ini::format();
#endif
        // m_open is declared before m_settings and so is ready when the next initialiser calls it.
        return std::make_unique<QSettings>(format, QSettings::UserScope, QStringLiteral("Tarn"),
                                           QStringLiteral("TarnVPN"));
    })
    , m_settings(m_open())
{
    load();
}

// The path is captured by value because write() may call the function long after the constructor
// has returned.
Preferences::Preferences(const QString &iniFile)
    : m_open([iniFile] { return std::make_unique<QSettings>(iniFile, plain_ini::format()); })
    , m_settings(m_open())
{
    load();
}

// Runs once per object, so a change another process makes to the store is not seen by the readers.
void Preferences::load()
{
    const QStringList keys = m_settings->allKeys();
    for (const QString &key : keys)
        m_values.insert(key, m_settings->value(key));
}

// Strict about the type: a number from the registry or a list gives none, not a converted text.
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
    // Lists are refused before the conversion, since a QStringList with one entry would convert to
    // a text and could pass as a number.
    if (!value.isValid() || value.typeId() == QMetaType::QStringList ||
        value.typeId() == QMetaType::QVariantList)
        return std::nullopt;
    // The INI format keeps numbers as text; the registry keeps them as numbers.
    bool ok = false;
    // Text with other characters or out of int range fails: " 8080 " gives 8080, "80a" and
    // "3000000000" give none.
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<bool> Preferences::boolean(const char *key) const
{
    const QVariant value = m_values.value(QLatin1String(key));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Handles texts from the file and numbers from the registry alike: "TRUE" and 1 both give
    // true. An absent key becomes an empty text and gives none.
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
        // The file form of a one-entry list has no comma and is loaded as a plain text.
        return QStringList{value.toString()};
    case QMetaType::QVariantList: {
        QStringList texts;
        for (const QVariant &item : value.toList()) {
            // One entry that is no text rejects the whole list, rather than giving a shortened
            // one.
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

bool Preferences::setText(const char *key, const QString &value)
{
    return write(QLatin1String(key), value);
}

// The hash holds an int until the next start, when the file gives a text; integer() reads both.
bool Preferences::setInteger(const char *key, int value)
{
    return write(QLatin1String(key), value);
}

bool Preferences::setBoolean(const char *key, bool value)
{
    return write(QLatin1String(key), value);
}

bool Preferences::setList(const char *key, const QStringList &value)
{
    return write(QLatin1String(key), value);
}

// An empty optional is what tells write() to delete the key.
bool Preferences::remove(const char *key)
{
    return write(QLatin1String(key), std::nullopt);
}

// Replaces the previous handler. It runs inside the failing setter, before that returns.
void Preferences::setFailureHandler(std::function<void(const QString &key)> handler)
{
    m_onFailure = std::move(handler);
}

QString Preferences::location() const
{
    return m_settings->fileName();
}

bool Preferences::write(const QString &key, const std::optional<QVariant> &value)
{
    // The status keeps the first error a handle met; a fresh handle lets this write be judged on
    // its own once the store is writable again.
    if (m_settings->status() != QSettings::NoError)
        m_settings = m_open();
    if (value) {
        m_values.insert(key, *value);
        m_settings->setValue(key, *value);
    } else {
        m_values.remove(key);
        m_settings->remove(key);
    }
    // setValue and remove only change the handle's own state; the status tells about this write
    // only after the sync.
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return true;
    qWarning("preferences: %s could not be saved to %s", qPrintable(key), qPrintable(location()));
    // Called after the hash was updated, so a handler that reads the key gets the new value.
    if (m_onFailure)
        m_onFailure(key);
    return false;
}
