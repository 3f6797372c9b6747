#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <memory>
#include <optional>

// Typed access to the per-user preferences store. Reads come from a copy held in memory, because
// the screens read settings at every notification; every write reaches the store (and is synced)
// before the setter returns, so nothing is lost when the program ends right after.
class Preferences
{
public:
    // The keys the program uses.
    static constexpr auto kLang = "lang";
    static constexpr auto kThemeMode = "themeMode";
    static constexpr auto kAccent = "accent";
    static constexpr auto kTun = "tun";
    static constexpr auto kGlobal = "global";
    static constexpr auto kSelected = "selected";
    static constexpr auto kBackends = "backends";
    static constexpr auto kToken = "token";
    static constexpr auto kLocalProfiles = "localProfiles";
    static constexpr auto kProxyPort = "proxyPort";

    // The user's own store: organisation "Tarn", application "TarnVPN", native format.
    Preferences();
    // An INI file at a given path (tests and tools).
    explicit Preferences(const QString &iniFile);

    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // Each reader gives none when the key is absent or holds a value of another kind.
    std::optional<QString> text(const char *key) const;
    std::optional<int> integer(const char *key) const;
    std::optional<bool> boolean(const char *key) const;
    // A single text stored under a list key reads as a one-entry list.
    std::optional<QStringList> list(const char *key) const;

    void setText(const char *key, const QString &value);
    void setInteger(const char *key, int value);
    void setBoolean(const char *key, bool value);
    void setList(const char *key, const QStringList &value);
    void remove(const char *key);

    // Where the store lives (a file path, or a registry path on Windows).
    QString location() const;

private:
    void load();
    void write(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> m_settings;
    QVariantHash m_values;
};
