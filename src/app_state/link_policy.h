#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Which addresses the client talks to or hands to the browser. Backend addresses and opened links
// must be HTTPS; plain HTTP is accepted only to this computer, where the development backend runs.
namespace link_policy {

// An absolute https:// address with a host, or http:// to 127.0.0.1, ::1 or localhost.
bool isSafeAddress(const QUrl &url);

// A backend base address as typed or stored, judged by isSafeAddress.
bool isAllowedBackend(const QString &entry);

// The entries of a cleaned list that are not allowed, in their order.
QStringList refusedBackends(const QStringList &entries);

// Trims every entry and drops the empty ones; order and duplicates stay.
QStringList cleanBackendList(const QStringList &lines);

// The download address of an update answer: resolved against the backend's base address as a URL
// (so "/download/app.exe" lands under the base's host), and offered only when it is safe.
std::optional<QString> resolveUpdateLink(const std::optional<QString> &base, const QString &link);

} // namespace link_policy
