#pragma once

#include <QString>

// The engine colours its level words with terminal escape sequences unless told not to, and an
// older engine or a wrapper may colour them anyway; the log screen shows text, never codes.
namespace escape_codes {

// The line without terminal control sequences (CSI such as colours, OSC, two-character escapes)
// and without other control characters but the tab.
QString stripped(const QString &line);

} // namespace escape_codes
