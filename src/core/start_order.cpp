#include "core/start_order.h"

#include <algorithm>
#include <bit>

void sortNewestFirst(std::vector<std::pair<qint64, size_t>> &order)
{
    if (order.size() < 2)
        return;
    // Newest first with the place settling ties is the ascending order of (newest − start, place).
    // Where both fit in 64 bits together (any real span of starts, any list), that is one number
    // each, sorted by its digits, 11 bits at a time: a comparison sort of thousands of starts in the
    // engine's random order mispredicts about every other comparison, and the first load sorts
    // 10,000 of them.
    const auto [oldest, newest] = std::minmax_element(
        order.cbegin(), order.cend(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const quint64 newestStart = quint64(newest->first);
    const quint64 span = newestStart - quint64(oldest->first);
    const size_t lastPlace = std::max_element(order.cbegin(), order.cend(), [](const auto &a, const auto &b) {
                                 return a.second < b.second;
                             })->second;
    const int placeBits = std::bit_width(quint64(lastPlace));
    const int bits = std::bit_width(span) + placeBits;
    if (placeBits >= 64 || bits > 64) {
        // The places settle ties, so a plain sort gives what a stable one would, without its buffer.
        std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        });
        return;
    }
    std::vector<quint64> keys;
    keys.reserve(order.size());
    for (const auto &[start, place] : order)
        keys.push_back((newestStart - quint64(start)) << placeBits | quint64(place));
    constexpr int kDigitBits = 11;
    constexpr size_t kDigits = size_t(1) << kDigitBits;
    std::vector<quint64> other(keys.size());
    for (int shift = 0; shift < bits; shift += kDigitBits) {
        size_t counts[kDigits] = {};
        for (const quint64 key : keys)
            ++counts[(key >> shift) & (kDigits - 1)];
        size_t sum = 0;
        for (size_t &count : counts)
            sum += std::exchange(count, sum);
        for (const quint64 key : keys)
            other[counts[(key >> shift) & (kDigits - 1)]++] = key;
        keys.swap(other);
    }
    const quint64 placeMask = (quint64(1) << placeBits) - 1;
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = {qint64(newestStart - (keys[i] >> placeBits)), size_t(keys[i] & placeMask)};
}
