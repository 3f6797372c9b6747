#include "ui/connection_index.h"

#include <QHashFunctions>

#include <array>

namespace {

// The value of a lower-case hexadecimal digit; 16 for any other character.
constexpr std::array<quint8, 256> kHexDigits = [] {
    std::array<quint8, 256> digits{};
    for (auto &d : digits)
        d = 16;
    for (int c = '0'; c <= '9'; ++c)
        digits[size_t(c)] = quint8(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        digits[size_t(c)] = quint8(c - 'a' + 10);
    return digits;
}();

// Reads 16 hexadecimal digits between the dashes of a canonical UUID (at 8, 13, 18 and 23);
// false at anything else.
bool readHalf(std::string_view id, size_t from, quint64 &bits)
{
    bits = 0;
    int digits = 0;
    for (size_t i = from; digits < 16; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (id[i] != '-')
                return false;
            continue;
        }
        const quint8 d = kHexDigits[quint8(id[i])];
        if (d > 15)
            return false;
        bits = bits << 4 | d;
        ++digits;
    }
    return true;
}

} // namespace

ConnectionIdKey ConnectionIdKey::of(std::string_view id)
{
    ConnectionIdKey key;
    // The first 16 digits end at 19 (three dashes on the way), the other 16 at 36.
    if (id.size() == 36 && id[18] == '-' && readHalf(id, 0, key.high) && readHalf(id, 19, key.low)) {
        key.exact = true;
        return key;
    }
    key.high = quint64(qHashBits(id.data(), id.size(), 0x5bd1e995));
    key.low = quint64(qHashBits(id.data(), id.size(), 0x27d4eb2f));
    return key;
}

size_t ConnectionIdKey::spread() const
{
    // Version-1 UUIDs are far from random in their high bits: every bit is mixed in.
    quint64 h = high ^ (low * 0x9e3779b97f4a7c15ULL) ^ quint64(exact);
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ULL;
    h ^= h >> 32;
    return size_t(h);
}
