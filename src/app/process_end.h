#pragma once

// Ends the program's process with `code` once everything of it has been put away (the quit path
// has run; the state, the window, the application object and the single-instance lock are gone).
// On Windows the process ends at once: the MinGW runtime's own way out (the C runtime's exit, then
// each library's detach, where thread-local destructors run) can wait for ever on a thread the
// system has already stopped, and a process left behind would hold no window yet keep later starts
// from opening theirs. Elsewhere it returns `code` for main to return.
int endProcess(int code);
