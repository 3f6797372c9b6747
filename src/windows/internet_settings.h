#pragma once

// Tells the programs that cache the per-user Internet settings (WinINet and everything built on it)
// to read them again, so a changed system proxy takes effect at once rather than at their next
// start. Windows only; a no-op elsewhere.
void announceInternetSettingsChange();

// Announces when it goes out of scope, however the change it guards ended: a set or restore cut
// short by a failing command has still changed some of the values.
class InternetSettingsChange
{
public:
    InternetSettingsChange() = default;
    InternetSettingsChange(const InternetSettingsChange &) = delete;
    InternetSettingsChange &operator=(const InternetSettingsChange &) = delete;
    ~InternetSettingsChange() { announceInternetSettingsChange(); }
};
