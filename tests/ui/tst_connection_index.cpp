// The table the connections screen finds its rows in: ids packed as the 128 bits a UUID spells or
// hashed, a full table probed past its end, removals that must leave every other id reachable.
#include "ui/connection_index.h"

#include <QRandomGenerator>
#include <QTest>

#include <map>
#include <memory>
#include <string>

namespace {

struct Row
{
    std::string id;
    std::string_view key() const { return id; }
};

} // namespace

class TestConnectionIndex : public QObject
{
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("exact"); // of a
        QTest::addColumn<bool>("same");
        const QString uuid = QStringLiteral("0b6c4c5e-8a1f-4d2e-9c3b-00000000002a");
        QTest::newRow("uuid, itself") << uuid << uuid << true << true;
        QTest::newRow("uuid, last digit")
            << uuid << QStringLiteral("0b6c4c5e-8a1f-4d2e-9c3b-00000000002b") << true << false;
        QTest::newRow("uuid, first digit")
            << uuid << QStringLiteral("1b6c4c5e-8a1f-4d2e-9c3b-00000000002a") << true << false;
        QTest::newRow("upper case is another id")
            << uuid << QStringLiteral("0B6C4C5E-8A1F-4D2E-9C3B-00000000002A") << true << false;
        QTest::newRow("upper case is hashed")
            << QStringLiteral("0B6C4C5E-8A1F-4D2E-9C3B-00000000002A") << uuid << false << false;
        QTest::newRow("not a digit") << QStringLiteral("0b6c4c5e-8a1f-4d2e-9c3b-00000000002g") << uuid
                                     << false << false;
        QTest::newRow("dash misplaced")
            << QStringLiteral("0b6c4c5e8-a1f-4d2e-9c3b-00000000002a") << uuid << false << false;
        QTest::newRow("short") << QStringLiteral("7") << QStringLiteral("7") << false << true;
        QTest::newRow("empty") << QString() << QStringLiteral("7") << false << false;
    }
    void keys()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, exact);
        QFETCH(bool, same);
        const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
        const ConnectionIdKey ka = ConnectionIdKey::of({ua.constData(), size_t(ua.size())});
        const ConnectionIdKey kb = ConnectionIdKey::of({ub.constData(), size_t(ub.size())});
        QCOMPARE(ka.exact, exact);
        QCOMPARE(ka == kb, same);
    }

    // Every byte at every digit's place: packed exactly when it is a lower-case hexadecimal digit,
    // to the bits a plain reading of the digits gives.
    void packedLikeAPlainReading()
    {
        const QByteArray uuid = "0b6c4c5e-8a1f-4d2e-9c3b-00000000002a";
        for (int at = 0; at < uuid.size(); ++at) {
            if (uuid.at(at) == '-')
                continue;
            for (int byte = 0; byte < 256; ++byte) {
                QByteArray id = uuid;
                id[at] = char(byte);
                const ConnectionIdKey key = ConnectionIdKey::of({id.constData(), size_t(id.size())});
                const bool digit = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
                QVERIFY2(key.exact == digit, qPrintable(QStringLiteral("byte %1 at %2").arg(byte).arg(at)));
                if (!digit)
                    continue;
                const QByteArray hex = QByteArray(id).replace('-', "");
                QCOMPARE(key.high, hex.left(16).toULongLong(nullptr, 16));
                QCOMPARE(key.low, hex.mid(16).toULongLong(nullptr, 16));
            }
        }
    }

    // Random additions and removals against a plain map, in a table small enough to wrap around.
    void matchesAMap()
    {
        QRandomGenerator random(31);
        ConnectionIndex<Row> index;
        std::map<std::string, std::unique_ptr<Row>> held;
        const auto idOf = [](int n) {
            switch (n % 3) {
            case 0: // the engine's form
                return QStringLiteral("%1-0000-4000-8000-%2")
                    .arg(n, 8, 16, QLatin1Char('0'))
                    .arg(n * 7919, 12, 16, QLatin1Char('0'))
                    .toStdString();
            case 1:
                return std::to_string(n);
            default: // upper case: not packed
                return QStringLiteral("%1-0000-4000-8000-%2")
                    .arg(n, 8, 16, QLatin1Char('0'))
                    .arg(n * 7919, 12, 16, QLatin1Char('0'))
                    .toUpper()
                    .toStdString();
            }
        };
        for (int step = 0; step < 20000; ++step) {
            const std::string id = idOf(int(random.bounded(300)));
            auto *entry = index.find(id);
            const auto it = held.find(id);
            QCOMPARE(entry != nullptr, it != held.end());
            if (entry) {
                QCOMPARE(entry->row, it->second.get());
                Row other{id};
                QVERIFY(!index.tryInsert(id, &other)); // held already: nothing entered
                if (random.bounded(2) == 0) {
                    index.erase(id);
                    held.erase(it);
                }
            } else {
                auto row = std::make_unique<Row>(Row{id});
                index.expect(id); // a lookup fetched ahead changes nothing
                index.forget();
                if (random.bounded(8) == 0)
                    index.reserve(index.size() +
                                  qsizetype(random.bounded(600))); // room made ahead changes nothing
                index.insert(id, row.get()).upload = qint64(id.size());
                held.emplace(id, std::move(row));
            }
            QCOMPARE(index.size(), qsizetype(held.size()));
        }
        qsizetype visited = 0;
        index.forEach([&](auto &entry) {
            ++visited;
            QCOMPARE(entry.upload, qint64(entry.row->id.size()));
            QVERIFY(held.count(entry.row->id));
        });
        QCOMPARE(visited, qsizetype(held.size()));
        for (const auto &[id, row] : held)
            QCOMPARE(index.find(id)->row, row.get());
        index.clear();
        QVERIFY(!index.find(held.begin()->first));
    }
};

QTEST_GUILESS_MAIN(TestConnectionIndex)
#include "tst_connection_index.moc"
