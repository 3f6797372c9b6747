#include "connection_registry.h"

#include <QJsonArray>
#include <QUuid>

namespace {

// The engine writes RFC 3339 with nanoseconds.
QString timestamp(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    QString zone = QStringLiteral("Z");
    if (offset != 0)
        zone = QStringLiteral("%1%2:%3")
                   .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0'))
                   .arg(qAbs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("123456") + zone;
}

} // namespace

QString ConnectionRegistry::add(Entry entry)
{
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.start = QDateTime::currentDateTime();
    const QString id = entry.id;
    m_entries.insert(id, std::move(entry));
    return id;
}

void ConnectionRegistry::remove(const QString &id)
{
    m_entries.remove(id);
}

void ConnectionRegistry::countUpload(const QString &id, qint64 bytes)
{
    m_uploadTotal += bytes;
    if (auto it = m_entries.find(id); it != m_entries.end())
        it->upload += bytes;
}

void ConnectionRegistry::countDownload(const QString &id, qint64 bytes)
{
    m_downloadTotal += bytes;
    if (auto it = m_entries.find(id); it != m_entries.end())
        it->download += bytes;
}

QJsonObject ConnectionRegistry::toJson() const
{
    QJsonArray list;
    for (const Entry &e : m_entries) {
        QJsonObject metadata{
            {QStringLiteral("network"), QStringLiteral("tcp")},
            {QStringLiteral("type"), QStringLiteral("mixed/") + e.inboundTag},
            {QStringLiteral("sourceIP"), e.sourceIp},
            {QStringLiteral("destinationIP"), e.destinationIp},
            {QStringLiteral("sourcePort"), QString::number(e.sourcePort)},
            {QStringLiteral("destinationPort"), QString::number(e.destinationPort)},
            {QStringLiteral("host"), e.host},
            {QStringLiteral("dnsMode"), QStringLiteral("normal")},
            {QStringLiteral("processPath"), QString()},
        };
        list.append(QJsonObject{
            {QStringLiteral("id"), e.id},
            {QStringLiteral("metadata"), metadata},
            {QStringLiteral("upload"), double(e.upload)},
            {QStringLiteral("download"), double(e.download)},
            {QStringLiteral("start"), timestamp(e.start)},
            // Everything the stand-in carries goes out directly.
            {QStringLiteral("chains"), QJsonArray{QStringLiteral("direct")}},
            {QStringLiteral("rule"), QStringLiteral("final")},
            {QStringLiteral("rulePayload"), QString()},
        });
    }
    return QJsonObject{
        {QStringLiteral("downloadTotal"), double(m_downloadTotal)},
        {QStringLiteral("uploadTotal"), double(m_uploadTotal)},
        {QStringLiteral("connections"), list},
        {QStringLiteral("memory"), 0},
    };
}

void ConnectionRegistry::close(const QString &id)
{
    emit closeRequested(id);
}
