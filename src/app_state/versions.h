#pragma once

#include <QList>
#include <QString>

// Version numbers of the update check. Lenient and never throwing: whatever a piece holds besides
// digits is ignored, and a piece that is empty or too large to read counts as 0.
namespace versions {

// This build.
inline constexpr auto kAppVersion = "1.2.0";

// "1.10.0-rc1" -> 1, 10, 1: one number per "."-separated piece.
QList<qint64> _numbers(const QString &version);

// -1, 0 or 1 over the first three positions; missing positions count as 0.
int _cmp(const QList<qint64> &a, const QList<qint64> &b);

// Whether candidate is newer than current by _cmp.
bool isNewer(const QString &candidate, const QString &current);

} // namespace versions
