#pragma once

#include <QString>

// Why the program could not start, said in a window: started from a shortcut or at log-in, a line
// on standard error reaches nobody. Blocks until the user closes the message; gives the exit code.
int reportStartFailure(const QString &lang, const QString &reason);
