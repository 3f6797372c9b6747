#include "rule_sets.h"

#include "outbounds.h"

#include <QFile>

#include <algorithm>

namespace rule_sets {

bool cached(const EngineConfig &config)
{
    if (!config.cacheFile)
        return false;
    QFile file(config.cachePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QStringList held = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList tags = config.remoteRuleSetTags();
    return std::all_of(tags.begin(), tags.end(), [&held](const QString &tag) { return held.contains(tag); });
}

void storeInCache(const EngineConfig &config)
{
    if (!config.cacheFile)
        return;
    QFile file(config.cachePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(config.remoteRuleSetTags().join(QLatin1Char('\n')).toUtf8() + '\n');
}

QString startFailure(const EngineConfig &config, const Outbounds &outbounds, bool forcedFailure)
{
    // Why each download fails; empty for one that arrives.
    QStringList causes;
    for (const EngineConfig::RemoteRuleSet &set : config.remoteRuleSets) {
        const QString detour = set.downloadDetour.isEmpty() ? config.finalOutbound : set.downloadDetour;
        if (forcedFailure)
            causes.append(QStringLiteral("dial tcp: i/o timeout"));
        else if (!outbounds.reaches(detour))
            // What QUIC reports when no packet comes back (Hysteria2 where UDP is blocked).
            causes.append(outbounds.type(outbounds.dialled(detour)) == QLatin1String("hysteria2")
                              ? QStringLiteral("timeout: no recent network activity")
                              : QStringLiteral("dial tcp: i/o timeout"));
        else
            causes.append(QString());
    }
    const auto first =
        std::find_if(causes.cbegin(), causes.cend(), [](const QString &c) { return !c.isEmpty(); });
    if (first == causes.cend())
        return QString();

    // common/task: the first failure cancels the downloads still under way, whose requests then
    // end with the context (those that arrived report nothing); common/exceptions/multi.go joins
    // two or more errors in parentheses.
    const qsizetype failed = first - causes.cbegin();
    QStringList errors;
    const auto error = [&config](qsizetype i, const QString &cause) {
        const EngineConfig::RemoteRuleSet &set = config.remoteRuleSets.at(i);
        return QStringLiteral("initialize rule-set[%1]: initial rule-set: %2: Get \"%3\": %4")
            .arg(i)
            .arg(set.tag, set.url, cause);
    };
    errors.append(error(failed, causes.at(failed)));
    for (qsizetype i = 0; i < causes.size(); ++i) {
        if (i != failed && !causes.at(i).isEmpty())
            errors.append(error(i, QStringLiteral("context canceled")));
    }
    return errors.size() == 1 ? errors.first()
                              : QLatin1Char('(') + errors.join(QStringLiteral(" | ")) + QLatin1Char(')');
}

} // namespace rule_sets
