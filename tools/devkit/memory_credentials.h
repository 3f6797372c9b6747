#pragma once

#include "app_state/token_store.h"

#include <QHash>

// A credential store that keeps its secrets in memory, for runs that are about the screens or the
// flows rather than the operating system's store.
class MemoryCredentials : public CredentialStore
{
public:
    QCoro::Task<CredentialAnswer> read(QString key) override
    {
        if (!m_secrets.contains(key))
            co_return CredentialAnswer{CredentialAnswer::Missing, {}};
        co_return CredentialAnswer{CredentialAnswer::Found, m_secrets.value(key)};
    }
    QCoro::Task<bool> write(QString key, QString secret) override
    {
        m_secrets.insert(key, secret);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override
    {
        m_secrets.remove(key);
        co_return true;
    }

private:
    QHash<QString, QString> m_secrets;
};
