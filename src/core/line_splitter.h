#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Turns a byte stream into UTF-8 text lines ended by LF, CRLF or CR, also when a line, a
// multi-byte character or a CRLF pair is cut between two reads.
class LineSplitter
{
public:
    // A line longer than this (in bytes) without an end is cut, so a stream without line ends
    // cannot grow the buffer without bound.
    static constexpr qsizetype kMaxLineLength = 64 * 1024;

    // The lines completed by `bytes`.
    QStringList feed(QByteArrayView bytes);

    // The unfinished last line, if any; the splitter is empty afterwards.
    QStringList finish();

private:
    // Bytes, not text: each line is decoded whole once it ends. A decoder kept across reads
    // swallows the byte after a broken character cut at the end of a read, line ends included.
    QByteArray m_pending;
    bool m_afterCr = false;
};
