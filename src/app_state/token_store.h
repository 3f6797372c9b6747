#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class Preferences;

// What the operating system's credential store answered to a read.
struct CredentialAnswer
{
    enum Kind { Found, Missing, Unavailable };
    Kind kind = Missing;
    QString secret;
};

// The operating system's credential store, behind a seam so tests can make it fail.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    virtual QCoro::Task<CredentialAnswer> read(QString key) = 0;
    // False when the store could not take it.
    virtual QCoro::Task<bool> write(QString key, QString secret) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;

    // The real one (QtKeychain), under the service name "TarnVPN".
    static std::shared_ptr<CredentialStore> system();
};

// Keeps the account token in the credential store, never in the preferences. When the store cannot
// be reached the token lives in memory for this run only (the caller holds it) and `sessionOnly`
// turns true, so the user can be told that the log-in ends with the program.
class TokenStore
{
public:
    TokenStore(std::shared_ptr<CredentialStore> store, QString entryKey);

    // The entry of one preferences store, so separate stores (demo homes, tests) never share a token.
    static QString entryKeyFor(const QString &preferencesLocation);

    // The stored token. A token an older version left in the preferences is moved into the credential
    // store and removed from the preferences, also when the store is unavailable (then it is held for
    // this run only): it is never left in the clear.
    // A token whose removal failed at a log-out is removed now (or at a later start) and never
    // returned. Once the store has said that it holds no token, it is not asked again until one is
    // saved.
    QCoro::Task<std::optional<QString>> load(Preferences &prefs);
    QCoro::Task<void> save(QString token, Preferences &prefs);
    // False when the store could not remove it: `prefs` then remembers to try at the next start.
    QCoro::Task<bool> clear(Preferences &prefs);

    bool sessionOnly() const { return m_sessionOnly; }

private:
    std::shared_ptr<CredentialStore> m_store;
    QString m_key;
    bool m_sessionOnly = false;
};
