/*
 * On Windows flushes the C streams, then terminates without exit handlers; elsewhere just returns
 * the code.
 */
#include "app/process_end.h"

#include <QtGlobal>

#include <cstdio>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

int endProcess(int code)
{
#ifdef Q_OS_WIN
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(code));
#endif
    return code;
}
