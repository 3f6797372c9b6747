#pragma once

#include <QByteArray>
#include <QString>

// What a Windows command writes to a pipe is text in a code page, not in the program's own ANSI
// code page that QString::fromLocal8Bit assumes: the console's output code page, which for the
// hidden console each of our commands gets is the OEM one (437 or 850 where the ANSI one is 1252,
// the same 936 in Chinese Windows, 65001 where the system runs in UTF-8). A character that code
// page lacks is written as "?", so some texts cannot be read back exactly at all.
namespace command_output {

// UTF-8, which the stand-ins write.
inline constexpr unsigned kUtf8 = 65001;

// The code page of a command's output on this system: the OEM code page on Windows, UTF-8
// elsewhere.
unsigned codePage();

struct Decoded
{
    QString text;
    bool faithful = true; // false when some bytes were no text in the code page (each became U+FFFD)
};

// `bytes` as text in Windows code page `codePage` (437, 850, 1252, 936, 65001, ...). A code page
// this system cannot decode gives the bytes as Latin-1, not faithful.
Decoded decode(const QByteArray &bytes, unsigned codePage);

// Whether a value read from a command's output in `codePage` is the value itself: not when it
// holds U+FFFD, nor, outside UTF-8, a "?", which the command writes for every character its code
// page lacks (a real "?" cannot be told apart; no proxy address or exception list needs one).
bool survived(const QString &value, unsigned codePage);

} // namespace command_output
