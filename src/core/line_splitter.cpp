#include "core/line_splitter.h"

QStringList LineSplitter::feed(QByteArrayView bytes)
{
    QStringList lines;
    const QString text = m_decoder.decode(bytes);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            if (m_afterCr) {
                m_afterCr = false; // second half of a CRLF already ended the line
                continue;
            }
            lines.append(m_pending);
            m_pending.clear();
        } else if (c == QLatin1Char('\r')) {
            lines.append(m_pending);
            m_pending.clear();
            m_afterCr = true;
            continue;
        } else {
            m_pending.append(c);
            if (m_pending.size() >= kMaxLineLength) {
                lines.append(m_pending);
                m_pending.clear();
            }
        }
        m_afterCr = false;
    }
    return lines;
}

QStringList LineSplitter::finish()
{
    QStringList lines;
    m_pending += m_decoder.decode(QByteArrayView());
    if (!m_pending.isEmpty())
        lines.append(m_pending);
    m_pending.clear();
    m_afterCr = false;
    return lines;
}
