// The preferences store as found on disk (the INI form of tests and tools): every typed reader on
// every key, and the stored local profiles read the way the start-up reads them.
#include "fuzz_support.h"

#include "app_state/app_state.h"
#include "app_state/preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const char *const kKeys[] = {Preferences::kLang,     Preferences::kThemeMode, Preferences::kAccent,
                             Preferences::kTun,      Preferences::kGlobal,    Preferences::kSelected,
                             Preferences::kBackends, Preferences::kToken,     Preferences::kLocalProfiles,
                             Preferences::kProxyPort};

// A new name for every input: QSettings caches a file it has read by its name, size and time.
QString freshFile()
{
    // In memory where there is such a place: every write is synced to disk.
    static const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir folder(base + QStringLiteral("/fuzz-preferences-XXXXXX"));
    static quint64 next = 0;
    return folder.filePath(QStringLiteral("p%1.ini").arg(++next));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = freshFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            fuzz_support::fail();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QStringList stored;
    {
        Preferences prefs(path);
        for (const char *key : kKeys) {
            prefs.text(key);
            prefs.integer(key);
            prefs.boolean(key);
            prefs.list(key);
        }
        stored = prefs.list(Preferences::kLocalProfiles).value_or(QStringList());
        for (const QString &text : stored) {
            // A stored profile that reads must read the same once stored again.
            if (const std::optional<VpnProfile> profile = AppState::_tryProfile(text)) {
                const QString again = QString::fromStdString(profile->toJson().dump());
                if (AppState::_tryProfile(again) != profile)
                    fuzz_support::fail();
            }
        }
        // The profiles are written back as a list whenever one is added or removed.
        prefs.setList(Preferences::kLocalProfiles, stored);
    }
    {
        const Preferences reread(path);
        if (reread.list(Preferences::kLocalProfiles).value_or(QStringList()) != stored)
            fuzz_support::fail();
    }
    QFile::remove(path);
    return 0;
}
