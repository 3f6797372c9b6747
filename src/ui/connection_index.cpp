#include "ui/connection_index.h"

#include <QHashFunctions>
#include <QtEndian>

namespace {

constexpr quint64 kOnes = 0x0101010101010101ULL;
constexpr quint64 kHighs = 0x8080808080808080ULL;

// The high bit of each byte of `x` that lies strictly between `low` and `high`, for bytes below 128.
constexpr quint64 bytesBetween(quint64 x, quint64 low, quint64 high)
{
    const quint64 seven = x & (kOnes * 127);
    return (kOnes * (127 + high) - seven) & ~x & (seven + kOnes * (127 - low)) & kHighs;
}

// Eight lower-case hexadecimal digits as a number, eight bytes at once (the first, in the lowest
// byte, is the highest digit); false when any byte is not such a digit.
[[gnu::always_inline]] inline bool hexDigits8(quint64 x, quint64 &value)
{
    const quint64 digits = bytesBetween(x, '0' - 1, '9' + 1) | bytesBetween(x, 'a' - 1, 'f' + 1);
    if ((x & kHighs) || digits != kHighs)
        return false;
    // Each byte's value, 0–15: the low nibble, plus 9 for a letter (0x61…0x66 has bit 6 set).
    quint64 n = (x & (kOnes * 15)) + ((x >> 6) & kOnes) * 9;
    // Packed two, four, then eight digits at a time, the first byte's digit landing highest.
    n = ((n & 0x0F000F000F000F00ULL) >> 8) | ((n & 0x000F000F000F000FULL) << 4);
    n = ((n & 0x00FF000000FF0000ULL) >> 16) | ((n & 0x000000FF000000FFULL) << 8);
    value = ((n & 0xFFFF) << 16) | ((n >> 32) & 0xFFFF);
    return true;
}

} // namespace

ConnectionIdKey ConnectionIdKey::of(std::string_view id)
{
    ConnectionIdKey key;
    const char *t = id.data();
    if (id.size() == 36 && t[8] == '-' && t[13] == '-' && t[18] == '-' && t[23] == '-') {
        // The 32 digits without their dashes, eight at a time, each group read straight from the
        // text into a word (its first byte lowest): built in memory first, the words would wait for
        // the stores that made them.
        const auto word = [t](int at) { return qFromLittleEndian<quint64>(t + at); };
        const auto halves = [t](int first, int second) {
            return quint64(qFromLittleEndian<quint32>(t + first)) |
                   quint64(qFromLittleEndian<quint32>(t + second)) << 32;
        };
        quint64 a = 0, b = 0, c = 0, d = 0;
        if (hexDigits8(word(0), a) && hexDigits8(halves(9, 14), b) && hexDigits8(halves(19, 24), c) &&
            hexDigits8(word(28), d)) {
            key.high = a << 32 | b;
            key.low = c << 32 | d;
            key.exact = true;
            return key;
        }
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
