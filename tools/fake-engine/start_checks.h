#pragma once

#include <QJsonObject>
#include <QString>

// What sing-box 1.13.2 refuses beyond its option types: values it rejects while decoding, when it
// creates an inbound, outbound or rule, or when it starts an outbound. Each rule in the table names
// the engine source it comes from.
namespace start_checks {

enum class Phase {
    Decode, // "decode config at …: <where>: <text>"
    Create, // "create service: initialize <kind>[i]: <text>"
    Start,  // "start service: start <kind>/<type>[tag]: <text>"
};

// What the object is: an outbound, inbound, route rule or DNS rule, and its type or action.
enum class Kind { Outbound, Inbound, Rule, DnsRule };

// The engine's text for the first rule of `phase` the object breaks; empty when it breaks none.
QString firstProblem(Phase phase, Kind kind, const QString &type, const QJsonObject &object);

// The configuration text as the engine's reader sees it: comments (// …, # …, /* … */) outside
// strings are dropped (sing common/json/comment.go).
QByteArray withoutComments(const QByteArray &text);

} // namespace start_checks
