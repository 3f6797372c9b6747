/*
 * Reads configuration values strictly and reports a mismatch by throwing a DecodeProblem whose
 * text is a path, a colon and a message. objectAt does the central work: it refuses unlisted keys
 * and hands those with a registered kind to checkKind. The small readers return one value each;
 * text turns a wrong type into an empty string, so strictness there depends on objectAt having run
 * first. check applies the start_checks rules in two phases: decode problems throw at once,
 * creation problems wait in a slot owned by the caller.
 */
#include "config_decode.h"

#include <QRegularExpression>

namespace config_decode {

namespace {

// Go's durations as sing-box reads them ("3m", "1h30m", "1.5s"), days included.
bool isDuration(const QString &text)
{
    // An optional sign, then a bare 0 or one or more number-and-unit pairs: "1h30m" passes as two
    // pairs, while "30" and the empty text fail for want of a unit.
    static const QRegularExpression form(
        QStringLiteral(R"(^[-+]?(0|((\d+(\.\d*)?|\.\d+)(ns|us|µs|ms|s|m|h|d))+)$)"));
    return form.match(text).hasMatch();
}

// Returns quietly when the value fits and otherwise throws through fail, so callers need no result
// to test.
void checkKind(const QJsonValue &value, engine_schema::Kind kind, const QString &where)
{
    switch (kind) {
    case engine_schema::Kind::Text:
        if (!value.isString())
            fail(where, QStringLiteral("json: cannot unmarshal into string"));
        return;
    case engine_schema::Kind::Bool:
        if (!value.isBool())
            fail(where, QStringLiteral("json: cannot unmarshal into bool"));
        return;
    case engine_schema::Kind::Int:
        // JSON numbers arrive as doubles. The round trip through qint64 exposes fractions: 2.0
        // stays 2 and passes, 2.5 becomes 2 and is refused.
        if (!value.isDouble() || value.toDouble() != double(qint64(value.toDouble())) ||
            value.toDouble() < 0 || value.toDouble() > 4294967295.0)
            fail(where, QStringLiteral("json: cannot unmarshal into an integer"));
        return;
    case engine_schema::Kind::Port:
        if (!value.isDouble() || value.toDouble() != double(qint64(value.toDouble())) ||
            value.toDouble() < 0 || value.toDouble() > 65535)
            fail(where, QStringLiteral("json: cannot unmarshal number into Go value of type uint16"));
        return;
    // Durations must be strings: the number 0 is refused, the string "0" is accepted.
    case engine_schema::Kind::Duration:
        if (!value.isString() || !isDuration(value.toString()))
            fail(where, QStringLiteral("time: invalid duration"));
        return;
    case engine_schema::Kind::Texts:
        // One text, or a list of texts.
        if (value.isString())
            return;
        // Null and undefined values end up here and fail; an empty list passes.
        if (!value.isArray())
            fail(where, QStringLiteral("json: cannot unmarshal into []string"));
        for (const QJsonValue &item : value.toArray()) {
            if (!item.isString())
                fail(where, QStringLiteral("json: cannot unmarshal into []string"));
        }
        return;
    }
}

} // namespace

// Where a value sits, written the way the engine names it: dns.servers[0].tag
QString at(const QString &where, const QString &key)
{
    // The top level has an empty path, so no dot leads: "dns" stays "dns", and "servers" below it
    // gives "dns.servers".
    return where.isEmpty() ? key : where + QLatin1Char('.') + key;
}

QString at(const QString &where, qsizetype index)
{
    return where + QStringLiteral("[%1]").arg(index);
}

[[noreturn]] void fail(const QString &where, const QString &what)
{
    // Throwing ends the whole read, which is why callers use a value right after its test without
    // another branch.
    throw DecodeProblem{where + QStringLiteral(": ") + what};
}

// Refuses keys the engine does not know here, and values of the wrong type under known keys.
QJsonObject objectAt(const QJsonValue &value, const QString &where, std::initializer_list<const char *> known)
{
    if (!value.isObject())
        fail(where, QStringLiteral("json: cannot unmarshal into an object"));
    const QJsonObject object = value.toObject();
    QSet<QString> allowed;
    // Each entry may hold several keys separated by spaces, so "tag type" allows two. Repeated
    // keys merge in the set.
    for (const char *list : known) {
        for (const QString &key : QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            allowed.insert(key);
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!allowed.contains(it.key()))
            fail(where, QStringLiteral("json: unknown field \"%1\"").arg(it.key()));
        // The kind is looked up by key name alone, whatever object holds the key. A listed key
        // without a kind passes here with any value.
        if (const auto kind = engine_schema::kinds().constFind(it.key());
            kind != engine_schema::kinds().constEnd())
            checkKind(it.value(), *kind, at(where, it.key()));
    }
    return object;
}

QJsonArray arrayAt(const QJsonValue &value, const QString &where)
{
    // A missing key reads as undefined, so an optional list simply comes back empty.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        fail(where, QStringLiteral("json: cannot unmarshal into a list"));
    return value.toArray();
}

QStringList textsAt(const QJsonValue &value, const QString &where)
{
    // After this check the value is a string or a list of strings, so the conversions below lose
    // nothing. Unlike arrayAt, a missing value throws.
    checkKind(value, engine_schema::Kind::Texts, where);
    if (value.isString())
        return {value.toString()};
    QStringList texts;
    for (const QJsonValue &item : value.toArray())
        texts.append(item.toString());
    return texts;
}

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

void oneOf(const QJsonObject &object, const char *key, const QString &where, const QStringList &values,
           const QString &what)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // An absent key passes. A value that is not a string converts to empty text and is refused
    // unless the list contains an empty entry.
    if (!value.isUndefined() && !values.contains(value.toString()))
        fail(at(where, QLatin1String(key)), what + QStringLiteral(": ") + value.toString());
}

const QStringList &domainStrategies()
{
    static const QStringList strategies{QString(), QStringLiteral("prefer_ipv4"),
                                        QStringLiteral("prefer_ipv6"), QStringLiteral("ipv4_only"),
                                        QStringLiteral("ipv6_only")};
    return strategies;
}

quint16 portAt(const QJsonObject &object, const char *key, const QString &where)
{
    // The default of -1 sends a missing or non-numeric port into the range test, so the key is
    // mandatory here.
    const double port = object.value(QLatin1String(key)).toDouble(-1);
    if (port < 0 || port > 65535)
        fail(at(where, QLatin1String(key)), QStringLiteral("json: cannot unmarshal into uint16"));
    return quint16(port);
}

// Runs the checks of one phase on an object: a decode problem fails at once, a creation problem
// is kept (the first one) under `slot` with the engine's words around it.
void check(start_checks::Kind kind, const QString &type, const QJsonObject &object, const QString &where,
           QString *slot, const QString &created)
{
    // This phase runs even when the slot is already filled, so a later decode problem still takes
    // precedence over a stored creation problem.
    if (const QString problem = start_checks::firstProblem(start_checks::Phase::Decode, kind, type, object);
        !problem.isEmpty())
        fail(where, problem);
    if (slot->isEmpty()) {
        if (const QString problem =
                start_checks::firstProblem(start_checks::Phase::Create, kind, type, object);
            !problem.isEmpty())
            *slot = created + QStringLiteral(": ") + problem;
    }
}

} // namespace config_decode
