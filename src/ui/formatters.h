#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <chrono>

// Number formats shared by the screens. Pure functions: the same input always gives the same text,
// independent of the system locale. In a namespace because a leading underscore is reserved at
// global scope.
namespace ui {

// A byte count in binary steps of 1024 up to terabytes, such as "1.5 MB" or "1.5 MB/s".
QString formatBytes(qint64 bytes, bool perSecond = false);

// A duration as HH:MM:SS; hours keep counting past 24. Negative durations show as 00:00:00.
QString formatDuration(std::chrono::milliseconds duration);

// An amount of yuan without the currency sign: whole amounts without decimals ("25"),
// others with one decimal ("16.4", "10.0").
QString _yuan(double amount);

// A moment as a local calendar date, year-month-day: 2025-03-07. Empty for an invalid moment.
QString formatDate(const QDateTime &moment);

// The same date for running text: isolated as left to right, so a right-to-left sentence keeps
// year-month-day in order instead of showing 18-12-2026. The marks are invisible.
QString formatDateInText(const QDateTime &moment);

} // namespace ui
