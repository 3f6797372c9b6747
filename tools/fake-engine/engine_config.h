#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the stand-in takes from the configuration the client wrote. It decodes the file as
// strictly as sing-box 1.13 does for every part the client writes: a key the engine does not
// know, a value of the wrong type, an unknown log level, a bad duration or a certificate pin
// that is not base64 of 32 bytes fails the decode; a tag that names no DNS server, outbound or
// rule set fails the start.
struct EngineConfig
{
    QString controllerHost;
    quint16 controllerPort = 0;
    QString secret;
    // The local mixed proxy, when the configuration has a `mixed` inbound.
    std::optional<QString> mixedListen;
    quint16 mixedPort = 0;
    QString mixedTag;
    // A `tun` inbound is accepted but only logged.
    std::optional<QString> tunTag;

    // 0 trace … 6 panic; "warn" unless the configuration says otherwise.
    int logLevel = 3;
    bool logTimestamp = false;
    bool logDisabled = false;

    // The remote rule sets, fetched at start unless the cache already holds them.
    struct RemoteRuleSet
    {
        QString tag;
        QString url;
        QString downloadDetour; // empty: the default outbound
    };
    QList<RemoteRuleSet> remoteRuleSets;
    QStringList remoteRuleSetTags() const;
    bool cacheFile = false;
    QString cachePath = QStringLiteral("cache.db");

    // Every outbound's type by tag, the members of each url-test group in their order, and the
    // outbound a connection no rule matched goes to (route.final, else the first outbound).
    QHash<QString, QString> outboundTypes;
    QHash<QString, QStringList> groups;
    QString finalOutbound;

    // What ends the start before the rule sets are fetched (an outbound that cannot start), in the
    // engine's words after "start service: "; empty when nothing does.
    QString startFailure;

    // Reads and checks the file. On failure `decodeProblem` (the decode failed) or
    // `startProblem` (a reference is dangling) holds the engine's text for it.
    static EngineConfig load(const QString &path, QString *decodeProblem, QString *startProblem);
};
