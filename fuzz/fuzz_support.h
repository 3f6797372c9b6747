#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

// Shared by the libFuzzer targets, so every seed file can be written by hand. Linking
// fuzz_support.cpp also silences Qt's warnings about malformed input, which would drown the
// fuzzer's own output.
namespace fuzz_support {

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The first byte picks one reader of a family; the rest is that reader's input.
inline std::pair<std::uint8_t, QByteArray> selector(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return {0, {}};
    return {data[0], bytes(data + 1, size - 1)};
}

// Input written as "first line\nrest": a header value (such as a content type) and a body.
inline std::pair<QByteArray, QByteArray> headerAndBody(const QByteArray &input)
{
    const qsizetype end = input.indexOf('\n');
    if (end < 0)
        return {QByteArray(), input};
    return {input.left(end), input.mid(end + 1)};
}

// A broken promise of the code under test; libFuzzer keeps the input that caused it.
[[noreturn]] inline void fail()
{
    std::abort();
}

} // namespace fuzz_support
