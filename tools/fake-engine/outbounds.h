#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The configuration's outbounds as the engine dials through them. A url-test group has chosen
// nothing until its first probe ends: until then it hands every dial to its first member, and its
// `now` (what the control API lists) is empty. The probe runs only once the engine has started
// (protocol/group/urltest.go: Select without history, PostStart, Now).
class Outbounds
{
public:
    // `unreachableTypes`: outbound types that reach no server (Hysteria2 where UDP is blocked).
    Outbounds(QHash<QString, QString> types, QHash<QString, QStringList> groups,
              QSet<QString> unreachableTypes);

    // The outbound that carries a dial through `tag`, groups followed to their member.
    QString dialled(const QString &tag) const;
    bool reaches(const QString &tag) const;
    QString type(const QString &tag) const { return m_types.value(tag); }
    bool contains(const QString &tag) const { return m_types.contains(tag); }
    // A group's members, and what it has chosen (empty until its first probe; none for an outbound
    // that is not a group).
    std::optional<QStringList> members(const QString &tag) const;
    QString now(const QString &group) const { return m_chosen.value(group); }

    // A connection's `chains` as the control API lists them: the outbound, and while it is a group
    // its current choice before it (experimental/clashapi/trafficontrol/tracker.go).
    QStringList chain(const QString &tag) const;

    // Whether any group has a member that cannot be reached: its probe then waits out the
    // engine's dial time-out for it.
    bool anyGroupMemberUnreachable() const;

    // Every group's first probe: the members are tried at once and, as their delays here are equal,
    // the first one in order that answers is chosen; with none answering, the first member.
    void probe();
    bool probed() const { return m_probed; }

private:
    QHash<QString, QString> m_types;
    QHash<QString, QStringList> m_groups;
    QSet<QString> m_unreachableTypes;
    QHash<QString, QString> m_chosen;
    bool m_probed = false;
};
