/*
 * Reads, writes and deletes one account token through QtKeychain jobs, each awaited as a
 * coroutine, so the calling thread's event loop has to run. TokenStore adds the policy on top: two
 * flags in the preferences carry what is known about the credential store from one run to the
 * next, and load() consults them before it asks the store. save() and clear() update those flags
 * according to whether the store took the change.
 */
#include "app_state/token_store.h"

#include "app_state/preferences.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDebug>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("TarnVPN");

// Runs one job to its end; the job deletes itself afterwards.
QCoro::Task<QKeychain::Error> finish(QKeychain::Job *job)
{
    // The error and its text are read after the job has finished, so the job must not delete
    // itself at that point.
    job->setAutoDelete(false);
    // Without a usable credential store the job fails instead of writing the secret in plain text.
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const QKeychain::Error error = job->error();
    // A missing entry is an ordinary answer, so it is not logged.
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        qWarning().noquote() << "credential store:" << job->errorString();
    // Deletion waits for the event loop: read() still takes the text from the job after this
    // coroutine has returned.
    job->deleteLater();
    co_return error;
}

class SystemCredentialStore : public CredentialStore
{
public:
    QCoro::Task<CredentialAnswer> read(QString key) override
    {
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        const QKeychain::Error error = co_await finish(job);
        if (error == QKeychain::NoError)
            co_return CredentialAnswer{CredentialAnswer::Found, job->textData()};
        if (error == QKeychain::EntryNotFound)
            co_return CredentialAnswer{CredentialAnswer::Missing, {}};
        co_return CredentialAnswer{CredentialAnswer::Unavailable, {}};
    }

    QCoro::Task<bool> write(QString key, QString secret) override
    {
        auto *job = new QKeychain::WritePasswordJob(kService);
        job->setKey(key);
        job->setTextData(secret);
        const QKeychain::Error error = co_await finish(job);
        co_return error == QKeychain::NoError;
    }

    QCoro::Task<bool> remove(QString key) override
    {
        auto *job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        const QKeychain::Error error = co_await finish(job);
        // An entry that is already gone counts as removed; otherwise a pending removal would be
        // retried at every start.
        co_return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
    }
};

} // namespace

std::shared_ptr<CredentialStore> CredentialStore::system()
{
    return std::make_shared<SystemCredentialStore>();
}

TokenStore::TokenStore(std::shared_ptr<CredentialStore> store, QString entryKey)
    : m_store(std::move(store))
    , m_key(std::move(entryKey))
{}

QString TokenStore::entryKeyFor(const QString &preferencesLocation)
{
    // Sixteen hex digits keep 64 bits of the digest, so the key has 22 characters whatever the
    // length of the location.
    const QByteArray digest =
        QCryptographicHash::hash(preferencesLocation.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("token-") + QString::fromLatin1(digest.toHex().left(16));
}

QCoro::Task<std::optional<QString>> TokenStore::load(Preferences &prefs)
{
    // Checked before anything else, so a token the user logged out of is not returned, even when
    // this removal fails too and the flag stays set.
    if (prefs.boolean(Preferences::kTokenRemovalPending).value_or(false)) {
        // The user logged out; the token stayed behind only because the store was unavailable.
        const bool removed = co_await m_store->remove(m_key);
        if (removed) {
            prefs.remove(Preferences::kTokenRemovalPending);
            prefs.setBoolean(Preferences::kTokenStored, false);
        }
        co_return std::nullopt;
    }
    if (const std::optional<QString> legacy = prefs.text(Preferences::kToken)) {
        // Saved before the preferences entry goes: a program ended in between finds the old entry
        // again and repeats the move.
        if (!legacy->isEmpty())
            co_await save(*legacy, prefs);
        prefs.remove(Preferences::kToken);
        if (legacy->isEmpty())
            co_return std::nullopt;
        co_return legacy;
    }
    // Nothing was stored since the store last answered: the log-in will ask it then.
    if (!prefs.boolean(Preferences::kTokenStored).value_or(true))
        co_return std::nullopt;
    const CredentialAnswer answer = co_await m_store->read(m_key);
    // No answer leaves the flag as it was, so a later load asks again. An unset flag differs from
    // both true and false, so the first answer is always recorded; a repeated one costs no write.
    if (answer.kind == CredentialAnswer::Unavailable)
        m_sessionOnly = true;
    else if (const bool found = answer.kind == CredentialAnswer::Found;
             prefs.boolean(Preferences::kTokenStored) != found)
        prefs.setBoolean(Preferences::kTokenStored, found);
    if (answer.kind != CredentialAnswer::Found || answer.secret.isEmpty())
        co_return std::nullopt;
    co_return answer.secret;
}

QCoro::Task<void> TokenStore::save(QString token, Preferences &prefs)
{
    // Awaited on its own: g++ 12 leaks a task awaited inside a condition.
    const bool written = co_await m_store->write(m_key, token);
    // The flags stay untouched here, so a removal still pending goes on applying to the old entry.
    if (!written) {
        qWarning("credential store unavailable: the log-in is kept for this run only");
        m_sessionOnly = true;
        co_return;
    }
    prefs.setBoolean(Preferences::kTokenStored, true);
    // The new token took the old one's place.
    if (prefs.boolean(Preferences::kTokenRemovalPending))
        prefs.remove(Preferences::kTokenRemovalPending);
}

QCoro::Task<bool> TokenStore::clear(Preferences &prefs)
{
    const bool removed = co_await m_store->remove(m_key);
    if (!removed) {
        qWarning("credential store unavailable: the token is removed at the next start");
        prefs.setBoolean(Preferences::kTokenRemovalPending, true);
    } else {
        prefs.setBoolean(Preferences::kTokenStored, false);
    }
    co_return removed;
}
