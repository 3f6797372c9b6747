/*
 * Formats log lines and writes them to standard error, with one State shared by all calls. start
 * sets the colour and begins the clock; configure later turns on filtering and may change the line
 * format. Until then each line passes and carries the seconds since start. info, warn and error go
 * through stamped, while fatal and raw skip the filter.
 */
#include "engine_log.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

namespace engine_log {

namespace {

// The values are compared with the configured number and index the word table, so their order must
// match both.
enum Level { Trace, Debug, Info, Warn, Error, Fatal, Panic };

struct State
{
    bool colour = true;
    int level = Info;
    bool timestamp = false;
    bool disabled = false;
    bool configured = false;
    QElapsedTimer uptime;
};

State &state()
{
    static State s;
    return s;
}

void write(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    // The controller reads lines as they come; nothing may wait in a buffer.
    std::fflush(stderr);
}

QString levelWord(Level level)
{
    static const char *const words[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "PANIC"};
    const QString word = QLatin1String(words[level]);
    if (!state().colour)
        return word;
    // White, cyan, yellow and red, as the engine's formatter paints them.
    const char *colour = level <= Debug ? "37" : level == Info ? "36" : level == Warn ? "33" : "31";
    return QStringLiteral("\x1b[%1m").arg(QLatin1String(colour)) + word + QStringLiteral("\x1b[0m");
}

// 12345 ms gives "[0012]"; before start the timer is invalid and the count is 0.
QString secondsSinceStart()
{
    const qint64 seconds = state().uptime.isValid() ? state().uptime.elapsed() / 1000 : 0;
    return QStringLiteral("[%1]").arg(seconds, 4, 10, QLatin1Char('0'));
}

void stamped(Level level, const QString &text)
{
    State &s = state();
    // A configured level of 3 drops info (2) and keeps warn (3).
    if (s.configured && (s.disabled || level < s.level))
        return;
    if (!s.configured || !s.timestamp) {
        write(levelWord(level) + secondsSinceStart() + QLatin1Char(' ') + text);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The sign is written apart from the digits: an offset of -12600 seconds gives 3 hours and 30
    // minutes, so "-0330".
    const int offset = now.offsetFromUtc();
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    write(zone + QLatin1Char(' ') + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') +
          levelWord(level) + QLatin1Char(' ') + text);
}

} // namespace

void start(bool colour)
{
    state().colour = colour;
    state().uptime.start();
}

void configure(int level, bool timestamp, bool disabled)
{
    State &s = state();
    s.level = level;
    s.timestamp = timestamp;
    s.disabled = disabled;
    s.configured = true;
}

void info(const QString &text)
{
    stamped(Info, text);
}

void warn(const QString &text)
{
    stamped(Warn, text);
}

void error(const QString &text)
{
    stamped(Error, text);
}

// Keeps the seconds form after configure and is written even when logging is disabled.
void fatal(const QString &text)
{
    write(levelWord(Fatal) + secondsSinceStart() + QLatin1Char(' ') + text);
}

void raw(const QString &text)
{
    write(text);
}

// 12 ms gives "12ms", 12340 ms gives "12.34s" and 125000 ms gives "2m5s".
QString connectionPrefix(quint32 id, qint64 openMs)
{
    QString duration;
    if (openMs < 1000)
        duration = QStringLiteral("%1ms").arg(openMs);
    else if (openMs < 60000)
        // Whole seconds, then hundredths without a leading zero, as the engine joins them.
        duration = QStringLiteral("%1.%2s").arg(openMs / 1000).arg(openMs / 10 % 100);
    else
        duration = QStringLiteral("%1m%2s").arg(openMs / 60000).arg(openMs / 1000 % 60);
    return QStringLiteral("[%1 %2] ").arg(id).arg(duration);
}

} // namespace engine_log
