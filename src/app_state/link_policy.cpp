/*
 * Decides which addresses are acceptable, with one test, isSafeAddress(), behind both uses.
 * Backend lists are trimmed first and then split by that test into accepted and refused entries.
 * An update link is first made absolute against the backend's base and only then tested.
 */
#include "app_state/link_policy.h"

#include <QHostAddress>

namespace link_policy {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return address == QHostAddress(QHostAddress::LocalHost) ||
           address == QHostAddress(QHostAddress::LocalHostIPv6);
}

} // namespace

bool isSafeAddress(const QUrl &url)
{
    // User info before the host is refused too.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    return scheme == u"http" && isLoopbackHost(url.host());
}

bool isAllowedBackend(const QString &entry)
{
    // Strict parsing refuses malformed text that tolerant parsing would repair.
    return isSafeAddress(QUrl(entry.trimmed(), QUrl::StrictMode));
}

QStringList refusedBackends(const QStringList &entries)
{
    QStringList refused;
    for (const QString &entry : entries) {
        if (!isAllowedBackend(entry))
            refused.append(entry);
    }
    return refused;
}

QStringList cleanBackendList(const QStringList &lines)
{
    QStringList cleaned;
    for (const QString &line : lines) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty())
            cleaned.append(entry);
    }
    return cleaned;
}

std::optional<QString> resolveUpdateLink(const std::optional<QString> &base, const QString &link)
{
    const QUrl reference(link.trimmed(), QUrl::StrictMode);
    if (!reference.isValid())
        return std::nullopt;
    QUrl resolved = reference;
    if (reference.isRelative()) {
        // A relative link has no host of its own, so without a base there is nothing to offer.
        if (!base)
            return std::nullopt;
        QString root = *base;
        // The base names a folder: a relative path goes below it, not beside it.
        if (!root.endsWith(u'/'))
            root += u'/';
        // With a base path of /v1, app.exe becomes /v1/app.exe; without the added slash it would
        // become /app.exe.
        resolved = QUrl(root, QUrl::StrictMode).resolved(reference);
    }
    // Tested after resolving, because a link can bring its own host.
    if (!isSafeAddress(resolved))
        return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded);
}

} // namespace link_policy
