#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <functional>
#include <memory>
#include <optional>

// Typed access to the per-user preferences store. Reads come from a copy held in memory, because
// the screens read settings at every notification; every write reaches the store (and is synced)
// before the setter returns, so nothing is lost when the program ends right after. A write the
// store refused (full disk, read-only file) returns false, is logged and goes to the failure
// handler; the copy in memory keeps the value for this run.
class Preferences
{
public:
    // The keys the program uses.
    static constexpr auto kLang = "lang";
    static constexpr auto kThemeMode = "themeMode";
    static constexpr auto kAccent = "accent";
    static constexpr auto kTun = "tun";
    static constexpr auto kGlobal = "global";
    static constexpr auto kConnectOnStart = "connectOnStart";
    static constexpr auto kAutoReconnect = "autoReconnect";
    static constexpr auto kSelected = "selected";
    static constexpr auto kBackends = "backends";
    static constexpr auto kToken = "token";
    static constexpr auto kLocalProfiles = "localProfiles";
    static constexpr auto kProxyPort = "proxyPort";
    // Set when a log-out could not remove the token from the credential store: the next start
    // removes it before anything could use it.
    static constexpr auto kTokenRemovalPending = "tokenRemovalPending";
    // Whether the credential store holds this store's token (false: it holds none); not set until
    // the store has answered once. A start without a login then leaves the store alone, which on
    // Linux keeps the Secret Service client (GLib, GIO, libgcrypt and their threads) unloaded.
    static constexpr auto kTokenStored = "tokenStored";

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

    // Each gives false when the store did not take the change.
    bool setText(const char *key, const QString &value);
    bool setInteger(const char *key, int value);
    bool setBoolean(const char *key, bool value);
    bool setList(const char *key, const QStringList &value);
    bool remove(const char *key);

    // Called with the key after every write the store refused.
    void setFailureHandler(std::function<void(const QString &key)> handler);

    // Where the store lives (a file path, or a registry path on Windows).
    QString location() const;

private:
    void load();
    bool write(const QString &key, const std::optional<QVariant> &value);

    std::function<std::unique_ptr<QSettings>()> m_open;
    std::unique_ptr<QSettings> m_settings;
    std::function<void(const QString &key)> m_onFailure;
    QVariantHash m_values;
};
