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

// `count` hexadecimal digits as a number; a character that is none sets bit 4 of `bad`.
template <int count> quint64 hexDigits(const char *text, quint8 &bad)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i) {
        const quint8 d = kHexDigits[quint8(text[i])];
        bad |= d;
        value = value << 4 | (d & 15);
    }
    return value;
}

} // namespace

ConnectionIdKey ConnectionIdKey::of(std::string_view id)
{
    ConnectionIdKey key;
    const char *t = id.data();
    if (id.size() == 36 && t[8] == '-' && t[13] == '-' && t[18] == '-' && t[23] == '-') {
        quint8 bad = 0;
        key.high = hexDigits<8>(t, bad) << 32 | hexDigits<4>(t + 9, bad) << 16 | hexDigits<4>(t + 14, bad);
        key.low = hexDigits<4>(t + 19, bad) << 48 | hexDigits<12>(t + 24, bad);
        if (!(bad & 16)) {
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
