#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The connections open through the proxy, with their byte counts, as the control API lists
// them. Sessions register themselves and report their bytes.
class ConnectionRegistry : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QString id;
        QString host; // the name the client asked for; empty when it gave an address
        QString destinationIp;
        quint16 destinationPort = 0;
        QString sourceIp;
        quint16 sourcePort = 0;
        QString inboundTag;
        qint64 upload = 0;
        qint64 download = 0;
        QDateTime start;
        int startNanoseconds = 0; // below the millisecond
        bool proxied = false;
        // The outbound path, outermost last, as it stood when the connection was made.
        QStringList chain;
    };

    // `proxyChain`: the outbound path a proxied connection takes now, outermost last.
    explicit ConnectionRegistry(std::function<QStringList()> proxyChain, QObject *parent = nullptr);

    QString add(Entry entry);
    void remove(const QString &id);
    void countUpload(const QString &id, qint64 bytes);
    void countDownload(const QString &id, qint64 bytes);

    qint64 uploadTotal() const { return m_uploadTotal; }
    qint64 downloadTotal() const { return m_downloadTotal; }

    // Adds connections that exist only in the list (FAKE_ENGINE_SYNTHETIC_CONNECTIONS), for
    // thousands of them: as many real sockets would hit the process's file limit. They started within
    // the hour before, can be closed like the others, and their byte counts grow with every listing.
    void addSynthetic(int count);

    // The `/connections` answer.
    QJsonObject toJson();

    // Asks the sessions to drop their sockets: one id, or all of them without one.
    void close(const QString &id = QString());

signals:
    void closeRequested(const QString &id);

private:
    std::function<QStringList()> m_proxyChain;
    QHash<QString, Entry> m_entries;
    QList<Entry> m_synthetic;
    qint64 m_listings = 0;
    qint64 m_uploadTotal = 0;
    qint64 m_downloadTotal = 0;
};
