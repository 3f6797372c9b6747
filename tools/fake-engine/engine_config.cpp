#include "engine_config.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

struct Problem
{
    QString text;
};

QJsonObject objectAt(const QJsonValue &value, const QString &where)
{
    if (!value.isObject())
        throw Problem{where + QStringLiteral(": expected an object")};
    return value.toObject();
}

QJsonArray arrayAt(const QJsonValue &value, const QString &where)
{
    if (!value.isArray())
        throw Problem{where + QStringLiteral(": expected a list")};
    return value.toArray();
}

QString textAt(const QJsonValue &value, const QString &where)
{
    if (!value.isString() || value.toString().isEmpty())
        throw Problem{where + QStringLiteral(": expected a text")};
    return value.toString();
}

quint16 portAt(const QJsonValue &value, const QString &where)
{
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 1 || number > 65535 || number != double(int(number)))
        throw Problem{where + QStringLiteral(": expected a port number")};
    return quint16(number);
}

QSet<QString> readOutbounds(const QJsonObject &root)
{
    const QJsonArray outbounds =
        arrayAt(root.value(QStringLiteral("outbounds")), QStringLiteral("outbounds"));
    if (outbounds.isEmpty())
        throw Problem{QStringLiteral("outbounds: missing")};
    QSet<QString> tags;
    QList<QPair<QString, QJsonArray>> groups;
    for (qsizetype i = 0; i < outbounds.size(); ++i) {
        const QString where = QStringLiteral("outbounds[%1]").arg(i);
        const QJsonObject out = objectAt(outbounds.at(i), where);
        const QString type = textAt(out.value(QStringLiteral("type")), where + QStringLiteral(".type"));
        const QString tag = textAt(out.value(QStringLiteral("tag")), where + QStringLiteral(".tag"));
        if (tags.contains(tag))
            throw Problem{where + QStringLiteral(": duplicate tag ") + tag};
        tags.insert(tag);
        if (type == QLatin1String("vless") || type == QLatin1String("hysteria2")) {
            textAt(out.value(QStringLiteral("server")), where + QStringLiteral(".server"));
            portAt(out.value(QStringLiteral("server_port")), where + QStringLiteral(".server_port"));
        } else if (type == QLatin1String("urltest") || type == QLatin1String("selector")) {
            groups.append({where, arrayAt(out.value(QStringLiteral("outbounds")),
                                          where + QStringLiteral(".outbounds"))});
        } else if (type != QLatin1String("direct") && type != QLatin1String("block")) {
            throw Problem{where + QStringLiteral(": unknown outbound type: ") + type};
        }
    }
    for (const auto &[where, members] : groups) {
        for (const QJsonValue &member : members) {
            if (!tags.contains(member.toString()))
                throw Problem{where + QStringLiteral(": outbound not found: ") + member.toString()};
        }
    }
    return tags;
}

void readInbounds(const QJsonObject &root, EngineConfig &config)
{
    const QJsonArray inbounds = arrayAt(root.value(QStringLiteral("inbounds")), QStringLiteral("inbounds"));
    if (inbounds.isEmpty())
        throw Problem{QStringLiteral("inbounds: missing")};
    for (qsizetype i = 0; i < inbounds.size(); ++i) {
        const QString where = QStringLiteral("inbounds[%1]").arg(i);
        const QJsonObject in = objectAt(inbounds.at(i), where);
        const QString type = textAt(in.value(QStringLiteral("type")), where + QStringLiteral(".type"));
        const QString tag = textAt(in.value(QStringLiteral("tag")), where + QStringLiteral(".tag"));
        if (type == QLatin1String("mixed")) {
            config.mixedListen =
                textAt(in.value(QStringLiteral("listen")), where + QStringLiteral(".listen"));
            config.mixedPort =
                portAt(in.value(QStringLiteral("listen_port")), where + QStringLiteral(".listen_port"));
            config.mixedTag = tag;
        } else if (type == QLatin1String("tun")) {
            arrayAt(in.value(QStringLiteral("address")), where + QStringLiteral(".address"));
            config.tunTag = tag;
        } else {
            throw Problem{where + QStringLiteral(": unknown inbound type: ") + type};
        }
    }
}

void readRoute(const QJsonObject &root, const QSet<QString> &tags)
{
    if (!root.contains(QStringLiteral("route")))
        return;
    const QJsonObject route = objectAt(root.value(QStringLiteral("route")), QStringLiteral("route"));
    if (route.contains(QStringLiteral("final"))) {
        const QString final = textAt(route.value(QStringLiteral("final")), QStringLiteral("route.final"));
        if (!tags.contains(final))
            throw Problem{QStringLiteral("route.final: outbound not found: ") + final};
    }
    const QJsonValue rulesValue = route.value(QStringLiteral("rules"));
    const QJsonArray rules =
        rulesValue.isUndefined() ? QJsonArray() : arrayAt(rulesValue, QStringLiteral("route.rules"));
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const QJsonObject rule = objectAt(rules.at(i), QStringLiteral("route.rules[%1]").arg(i));
        const QJsonValue outbound = rule.value(QStringLiteral("outbound"));
        if (!outbound.isUndefined() && !tags.contains(outbound.toString()))
            throw Problem{
                QStringLiteral("route.rules[%1]: outbound not found: %2").arg(i).arg(outbound.toString())};
    }
}

void readControlApi(const QJsonObject &root, EngineConfig &config)
{
    const QJsonObject experimental =
        objectAt(root.value(QStringLiteral("experimental")), QStringLiteral("experimental"));
    const QJsonObject clash =
        objectAt(experimental.value(QStringLiteral("clash_api")), QStringLiteral("experimental.clash_api"));
    const QString where = QStringLiteral("experimental.clash_api.external_controller");
    const QString controller = textAt(clash.value(QStringLiteral("external_controller")), where);
    const qsizetype colon = controller.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = colon > 0 ? controller.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || port < 1 || port > 65535)
        throw Problem{where + QStringLiteral(": expected host:port")};
    config.controllerHost = controller.left(colon);
    config.controllerPort = quint16(port);
    config.secret =
        textAt(clash.value(QStringLiteral("secret")), QStringLiteral("experimental.clash_api.secret"));
}

} // namespace

EngineConfig EngineConfig::load(const QString &path, QString *problem)
{
    EngineConfig config;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Problem{QStringLiteral("open config: ") + file.errorString()};
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw Problem{parseError.errorString()};
        if (!document.isObject())
            throw Problem{QStringLiteral("expected an object")};
        const QJsonObject root = document.object();
        if (root.contains(QStringLiteral("log")))
            objectAt(root.value(QStringLiteral("log")), QStringLiteral("log"));
        readInbounds(root, config);
        readRoute(root, readOutbounds(root));
        readControlApi(root, config);
    } catch (const Problem &p) {
        *problem = p.text;
    }
    return config;
}
