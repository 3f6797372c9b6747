#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the client needs of the engine it finds next to itself. The configuration it writes
// uses keys that sing-box reads only from 1.13.0 on; an older engine either refuses it or, worse,
// starts and misreads it.
namespace engine_version {

// The oldest engine the configuration works with.
QString minimum();

// The version number in a `/version` answer ({"version":"sing-box 1.13.2",…}), e.g. "1.13.2";
// none when the answer does not name one.
std::optional<QString> read(const QByteArray &body);

// True for `minimum()` and later; a pre-release of the minimum comes before it and is refused.
bool isSupported(const QString &version);

// True for the engine's fatal line when a rule set (or several) could not be fetched at start.
bool isRuleSetFailure(const QString &line);

} // namespace engine_version
