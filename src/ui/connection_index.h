#pragma once

#include <QtGlobal>

#include <string_view>
#include <vector>

// A connection id as a lookup compares it: the engine's ids are UUIDs in lower-case canonical text,
// kept as the 128 bits they spell; any other id is kept as a 128-bit hash of its bytes, which only
// narrows the search (the row's own id settles it).
struct ConnectionIdKey
{
    quint64 high = 0;
    quint64 low = 0;
    bool exact = false; // the bits are the id itself

    static ConnectionIdKey of(std::string_view id);
    size_t spread() const;
    bool operator==(const ConnectionIdKey &) const = default;
};

// The connections screen's rows by connection id. A refresh looks up every connection the engine
// reports, thousands each second in no stable order, so the entries sit in one flat table (open
// addressing, linear probing) rather than behind pointers, and each keeps the byte counts last read
// and the load that last reported it: a connection whose counts did not move is handled without
// touching its row. `Row` gives its id as UTF-8 through key().
template <typename Row> class ConnectionIndex
{
public:
    // One cache line each, so that a lookup waits for memory at most once per probe.
    struct alignas(64) Entry
    {
        ConnectionIdKey key;
        Row *row = nullptr; // none: the entry is free
        qint64 upload = 0;
        qint64 download = 0;
        quint64 seen = 0;
    };

    qsizetype size() const { return m_size; }

    // Starts fetching the entry an id would be found in, for a find() of the same id (the same
    // bytes at the same place) a moment later: a refresh looks up thousands of ids in no order, and
    // a lookup that waits for memory each time costs more than the rest of reading the connection.
    // forget() before the text the id lies in may go.
    void expect(std::string_view id)
    {
        if (m_size == 0)
            return;
        m_expected = id;
        m_expectedKey = ConnectionIdKey::of(id);
        m_expectedHome = m_expectedKey.spread() & m_mask;
        __builtin_prefetch(&m_entries[m_expectedHome]);
        __builtin_prefetch(&m_entries[(m_expectedHome + 1) & m_mask]); // where a taken place sends it
    }

    void forget() { m_expected = {}; }

    Entry *find(std::string_view id)
    {
        if (m_size == 0)
            return nullptr;
        const bool expected = id.data() == m_expected.data() && id.size() == m_expected.size();
        m_expected = {};
        const ConnectionIdKey key = expected ? m_expectedKey : ConnectionIdKey::of(id);
        for (size_t i = expected ? m_expectedHome : key.spread() & m_mask;; i = (i + 1) & m_mask) {
            Entry &e = m_entries[i];
            if (!e.row)
                return nullptr;
            if (e.key == key && (key.exact || e.row->key() == id))
                return &e;
        }
    }

    // For an id not held yet.
    Entry &insert(std::string_view id, Row *row) { return *tryInsert(id, row); }

    // Enters the id unless it is held already (then none): one reading of the id for both.
    Entry *tryInsert(std::string_view id, Row *row)
    {
        reserve(m_size + 1);
        const ConnectionIdKey key = ConnectionIdKey::of(id);
        size_t i = key.spread() & m_mask;
        for (; m_entries[i].row; i = (i + 1) & m_mask) {
            if (m_entries[i].key == key && (key.exact || m_entries[i].row->key() == id))
                return nullptr;
        }
        ++m_size;
        return &(m_entries[i] = Entry{key, row});
    }

    // Room for `count` entries without growing on the way (a first load enters thousands).
    void reserve(qsizetype count)
    {
        size_t capacity = m_entries.empty() ? 16 : m_entries.size();
        while (count * 10 > qsizetype(capacity) * 7)
            capacity *= 2;
        if (capacity != m_entries.size())
            rehash(capacity);
    }

    void erase(std::string_view id)
    {
        Entry *found = find(id);
        if (!found)
            return;
        // Backward shift: entries after the gap that would no longer be reached move into it.
        size_t gap = size_t(found - m_entries.data());
        for (size_t j = (gap + 1) & m_mask; m_entries[j].row; j = (j + 1) & m_mask) {
            const size_t home = m_entries[j].key.spread() & m_mask;
            const bool reachable = gap <= j ? (home > gap && home <= j) : (home > gap || home <= j);
            if (!reachable) {
                m_entries[gap] = m_entries[j];
                gap = j;
            }
        }
        m_entries[gap] = Entry{};
        --m_size;
    }

    void clear()
    {
        m_expected = {};
        m_entries.clear();
        m_mask = 0;
        m_size = 0;
    }

    template <typename Each> void forEach(Each &&each)
    {
        for (Entry &e : m_entries) {
            if (e.row)
                each(e);
        }
    }

private:
    void rehash(size_t capacity)
    {
        m_expected = {}; // its place has moved
        std::vector<Entry> old(capacity);
        old.swap(m_entries);
        m_mask = capacity - 1;
        for (const Entry &e : old) {
            if (!e.row)
                continue;
            size_t i = e.key.spread() & m_mask;
            while (m_entries[i].row)
                i = (i + 1) & m_mask;
            m_entries[i] = e;
        }
    }

    std::vector<Entry> m_entries;
    size_t m_mask = 0;
    qsizetype m_size = 0;
    std::string_view m_expected;
    ConnectionIdKey m_expectedKey;
    size_t m_expectedHome = 0;
};
