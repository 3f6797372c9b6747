#include "engine_log.h"

#include <QDateTime>

#include <cstdio>

namespace engine_log {

namespace {

void write(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // The controller reads lines as they come; nothing may wait in a buffer.
    std::fflush(stdout);
}

void stamped(const char *level, const QString &text)
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    write(zone + QLatin1Char(' ') + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') +
          QLatin1String(level) + QLatin1Char(' ') + text);
}

} // namespace

void info(const QString &text)
{
    stamped("INFO", text);
}

void warn(const QString &text)
{
    stamped("WARN", text);
}

void error(const QString &text)
{
    stamped("ERROR", text);
}

void fatal(const QString &text)
{
    write(QStringLiteral("FATAL[0000] ") + text);
}

void raw(const QString &text)
{
    write(text);
}

} // namespace engine_log
