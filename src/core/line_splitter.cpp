#include "core/line_splitter.h"

namespace {

// Where a line that reached the length limit is cut: before a multi-byte character whose last
// bytes have not arrived yet, so the character stays whole on the next piece.
qsizetype cutPoint(const QByteArray &bytes)
{
    qsizetype start = bytes.size() - 1;
    while (start > 0 && bytes.size() - start < 4 && (uchar(bytes[start]) & 0xc0) == 0x80)
        --start;
    const uchar lead = uchar(bytes[start]);
    const qsizetype length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    return start > 0 && bytes.size() - start < length ? start : bytes.size();
}

} // namespace

QStringList LineSplitter::feed(QByteArrayView bytes)
{
    QStringList lines;
    for (const char c : bytes) {
        if (c == '\n' && m_afterCr) {
            m_afterCr = false; // second half of a CRLF already ended the line
            continue;
        }
        m_afterCr = c == '\r';
        if (c == '\n' || c == '\r') {
            lines.append(QString::fromUtf8(m_pending));
            m_pending.clear();
            continue;
        }
        m_pending.append(c);
        if (m_pending.size() >= kMaxLineLength) {
            const qsizetype cut = cutPoint(m_pending);
            lines.append(QString::fromUtf8(m_pending.first(cut)));
            m_pending.remove(0, cut);
        }
    }
    return lines;
}

QStringList LineSplitter::finish()
{
    QStringList lines;
    if (!m_pending.isEmpty())
        lines.append(QString::fromUtf8(m_pending));
    m_pending.clear();
    m_afterCr = false;
    return lines;
}
