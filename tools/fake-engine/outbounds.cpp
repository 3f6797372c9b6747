/*
 * Resolves outbound tags against the configured types and groups, judging reachability by type
 * alone. A dial follows groups down to a member, while the listed chain follows only choices
 * already made; probe() makes those choices, so the two can differ until it has run.
 */
#include "outbounds.h"

#include <algorithm>

Outbounds::Outbounds(QHash<QString, QString> types, QHash<QString, QStringList> groups,
                     QSet<QString> unreachableTypes)
    : m_types(std::move(types))
    , m_groups(std::move(groups))
    , m_unreachableTypes(std::move(unreachableTypes))
{}

QString Outbounds::dialled(const QString &tag) const
{
    QString current = tag;
    // Groups may name groups; the engine refuses a loop when it starts them, so a bound is enough.
    for (int depth = 0; depth < 16; ++depth) {
        const auto group = m_groups.constFind(current);
        if (group == m_groups.constEnd() || group->isEmpty())
            return current;
        // Without a choice the first member carries the dial: if auto holds [a, b], a dial through
        // auto goes to a.
        current = m_chosen.value(current, group->first());
    }
    return current;
}

bool Outbounds::reaches(const QString &tag) const
{
    const QString outbound = dialled(tag);
    // An unknown tag has no type to look up, so it is ruled out first rather than passing as
    // reachable.
    return m_types.contains(outbound) && !m_unreachableTypes.contains(m_types.value(outbound));
}

QStringList Outbounds::chain(const QString &tag) const
{
    QStringList chain;
    QString next = tag;
    while (m_types.contains(next) && chain.size() < 16) {
        // Prepending puts the member before its group: auto with choice a gives [a, auto].
        chain.prepend(next);
        if (!m_groups.contains(next))
            break;
        next = m_chosen.value(next); // empty until the first probe: the chain ends at the group
    }
    return chain;
}

std::optional<QStringList> Outbounds::members(const QString &tag) const
{
    const auto group = m_groups.constFind(tag);
    if (group == m_groups.constEnd())
        return std::nullopt;
    return *group;
}

bool Outbounds::anyGroupMemberUnreachable() const
{
    return std::any_of(m_groups.cbegin(), m_groups.cend(), [this](const QStringList &members) {
        return std::any_of(members.cbegin(), members.cend(), [this](const QString &member) {
            return m_unreachableTypes.contains(m_types.value(member));
        });
    });
}

void Outbounds::probe()
{
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        const QStringList &members = it.value();
        if (members.isEmpty())
            continue;
        const auto answering = std::find_if(members.cbegin(), members.cend(), [this](const QString &member) {
            return !m_unreachableTypes.contains(m_types.value(member));
        });
        // With no member answering, the first is still recorded, so the group does have a choice
        // after the probe.
        m_chosen.insert(it.key(), answering != members.cend() ? *answering : members.first());
    }
    m_probed = true;
}
