#pragma once

#include "engine_schema.h"
#include "start_checks.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

// What the section readers of the stand-in's configuration share: where a value sits, in the
// engine's words, and the strict reading of objects, lists and values.
namespace config_decode {

// A decode failure: the path to the value and what is wrong with it.
struct DecodeProblem
{
    QString text;
};

// Where a value sits, written the way the engine names it: dns.servers[0].tag
QString at(const QString &where, const QString &key);
QString at(const QString &where, qsizetype index);

[[noreturn]] void fail(const QString &where, const QString &what);

// Refuses keys the engine does not know here, and values of the wrong type under known keys.
QJsonObject objectAt(const QJsonValue &value, const QString &where,
                     std::initializer_list<const char *> known);
QJsonArray arrayAt(const QJsonValue &value, const QString &where);
QStringList textsAt(const QJsonValue &value, const QString &where);
QString text(const QJsonObject &object, const char *key);
void oneOf(const QJsonObject &object, const char *key, const QString &where, const QStringList &values,
           const QString &what);
const QStringList &domainStrategies();
quint16 portAt(const QJsonObject &object, const char *key, const QString &where);

// Tags that the rest of the configuration may name, and the names it uses.
struct References
{
    QSet<QString> dnsServers;
    QSet<QString> outbounds;
    QSet<QString> ruleSets;
    QList<std::pair<QString, QString>> usedDnsServers; // (where, tag)
    QList<std::pair<QString, QString>> usedOutbounds;
    QList<std::pair<QString, QString>> usedRuleSets;
    QHash<QString, QStringList> groups; // urltest tag → its members
    // The first object each stage of the engine's creation refuses, in the order it creates them
    // (box.go: router, DNS router, inbounds, outbounds).
    QString routerProblem;
    QString dnsRouterProblem;
    QString inboundProblem;
    QString outboundProblem;
};

// Runs the checks of one phase on an object: a decode problem fails at once, a creation problem
// is kept (the first one) under `slot` with the engine's words around it.
void check(start_checks::Kind kind, const QString &type, const QJsonObject &object, const QString &where,
           QString *slot, const QString &created);

} // namespace config_decode
