// The engine's output split into lines. The first byte picks where the input is cut into reads;
// the lines must not depend on it.
#include "fuzz_support.h"

#include "core/line_splitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [cut, input] = fuzz_support::selector(data, size);

    LineSplitter whole;
    QStringList expected = whole.feed(input);
    expected += whole.finish();

    // Reads of 1 to 16 bytes, varied along the input.
    LineSplitter pieces;
    QStringList lines;
    qsizetype at = 0;
    for (int round = 0; at < input.size(); ++round) {
        const qsizetype length = qMin<qsizetype>(1 + (cut + round * 7) % 16, input.size() - at);
        lines += pieces.feed(QByteArrayView(input).sliced(at, length));
        at += length;
    }
    lines += pieces.finish();

    if (lines != expected)
        fuzz_support::fail();
    for (const QString &line : lines) {
        if (line.size() > LineSplitter::kMaxLineLength || line.contains(u'\n') || line.contains(u'\r'))
            fuzz_support::fail();
    }
    return 0;
}
