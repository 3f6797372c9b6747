// The traffic stream: bytes split into lines as the controller does, each line read as a sample.
#include "fuzz_support.h"

#include "core/line_splitter.h"
#include "core/traffic_sample.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    LineSplitter splitter;
    QStringList lines = splitter.feed(QByteArrayView(data, qsizetype(size)));
    lines += splitter.finish();
    for (const QString &line : lines)
        TrafficSample::parse(line);
    return 0;
}
