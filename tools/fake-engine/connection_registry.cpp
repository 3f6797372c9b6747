/*
 * Keeps the list of open connections and renders it as JSON. Real connections enter through add,
 * which assigns the id that later calls to the count methods and remove must pass. Synthetic ones
 * live in a separate list without sockets, and their byte counts change only while toJson renders
 * them. Closing differs too: synthetic entries vanish at once, while real ones stay listed until
 * remove is called, with closeRequested as the prompt.
 */
#include "connection_registry.h"

#include <QJsonArray>
#include <QUuid>

#include <chrono>
#include <iterator>

namespace {

// The engine writes RFC 3339 to the nanosecond with the fraction's trailing zeros dropped (none
// left: no dot), as Go's time.Time encodes itself.
QString timestamp(const QDateTime &time, int nanoseconds)
{
    // The offset is in seconds, with the sign handled apart from the digits: 19800 gives +05:30
    // and -12600 gives -03:30.
    const int offset = time.offsetFromUtc();
    QString zone = QStringLiteral("Z");
    if (offset != 0)
        zone = QStringLiteral("%1%2:%3")
                   .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0'))
                   .arg(qAbs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    // Three millisecond digits and six below them, both zero-padded: 120 ms with 0 ns gives
    // ".120000000", which the loop trims to ".12".
    QString fraction = QStringLiteral(".%1%2")
                           .arg(time.time().msec(), 3, 10, QLatin1Char('0'))
                           .arg(nanoseconds, 6, 10, QLatin1Char('0'));
    // The leading dot stops the loop when all nine digits are zero.
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction == QLatin1String("."))
        fraction.clear();
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + fraction + zone;
}

QJsonObject connectionJson(const ConnectionRegistry::Entry &e)
{
    const QJsonObject metadata{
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
    // Byte counts go out as doubles, which are exact up to 2^53. The rule text follows from the
    // proxied flag alone.
    return QJsonObject{
        {QStringLiteral("id"), e.id},
        {QStringLiteral("metadata"), metadata},
        {QStringLiteral("upload"), double(e.upload)},
        {QStringLiteral("download"), double(e.download)},
        {QStringLiteral("start"), timestamp(e.start, e.startNanoseconds)},
        // A path that names no outbound is Go's nil list.
        {QStringLiteral("chains"), e.chain.isEmpty() ? QJsonValue() : QJsonArray::fromStringList(e.chain)},
        // "<rule> => <action>", or "final" when no rule matched.
        {QStringLiteral("rule"),
         e.proxied ? QStringLiteral("final") : QStringLiteral("ip_is_private=true => route(direct)")},
        {QStringLiteral("rulePayload"), QString()},
    };
}

} // namespace

ConnectionRegistry::ConnectionRegistry(std::function<QStringList()> proxyChain, QObject *parent)
    : QObject(parent)
    , m_proxyChain(std::move(proxyChain))
{}

// Overwrites the caller's id, start time and chain; the remaining fields are kept as given.
QString ConnectionRegistry::add(Entry entry)
{
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    entry.start = QDateTime::currentDateTime();
    // The remainder keeps what lies below the millisecond: 123456789 ns leaves 456789.
    entry.startNanoseconds = int(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1000000);
    // The chain is fixed here, so a later change of the outbound path does not alter connections
    // already listed.
    entry.chain = entry.proxied ? m_proxyChain() : QStringList{QStringLiteral("direct")};
    // Copied first because the entry is moved from on the next line.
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
    // The total grows before the lookup, so bytes reported after remove still count towards it.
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

void ConnectionRegistry::addSynthetic(int count)
{
    static const char *const sites[] = {"www.example.com", "cdn.example.net",   "api.example.org",
                                        "img.example.cn",  "video.example.com", ""};
    const QDateTime now = QDateTime::currentDateTime();
    m_synthetic.reserve(m_synthetic.size() + count);
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const char *site = sites[i % std::size(sites)];
        e.host = *site ? QStringLiteral("s%1.").arg(i) + QLatin1String(site) : QString();
        // Index 300 gives 198.18.1.44. Addresses repeat after 65536 entries.
        e.destinationIp = QStringLiteral("198.18.%1.%2").arg(i / 256 % 256).arg(i % 256);
        e.destinationPort = i % 7 == 0 ? 80 : 443;
        e.sourceIp = QStringLiteral("127.0.0.1");
        e.sourcePort = quint16(20000 + i % 40000);
        e.inboundTag = QStringLiteral("mixed-in");
        // Spreads the starts evenly over an hour: with count 4, index 1 began 15 minutes ago.
        // Widening to qint64 comes first because the product would overflow an int from index 597
        // on.
        e.start = now.addMSecs(-qint64(i) * 3600 * 1000 / qMax(1, count));
        e.startNanoseconds = int(qint64(i) * 7919 % 1000000);
        e.proxied = i % 3 != 0;
        e.chain = e.proxied ? m_proxyChain() : QStringList{QStringLiteral("direct")};
        m_synthetic.append(std::move(e));
    }
}

QJsonObject ConnectionRegistry::toJson()
{
    // Listing has side effects: this counter decides which synthetic entries grow.
    ++m_listings;
    QJsonArray list;
    for (const Entry &e : std::as_const(m_entries))
        list.append(connectionJson(e));
    for (qsizetype i = 0; i < m_synthetic.size(); ++i) {
        Entry &e = m_synthetic[i];
        // Some transfer every time, some now and then, some never.
        if (i % 3 == 0 || (i % 3 == 1 && m_listings % 5 == 0)) {
            // Positions 0, 3, 6 grow at every listing, 1, 4, 7 at every fifth, the rest never. The
            // position is the current index, so closing an entry shifts the pattern of those after
            // it. The overall totals are left alone.
            e.download += 1024 + i % 4096;
            e.upload += 64 + i % 512;
        }
        list.append(connectionJson(e));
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
    if (id.isEmpty())
        m_synthetic.clear();
    else
        m_synthetic.removeIf([&id](const Entry &e) { return e.id == id; });
    // Emitted even when no entry has this id; an empty id reaches the receivers as a request to
    // close everything.
    emit closeRequested(id);
}
