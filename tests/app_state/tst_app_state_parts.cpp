// The pieces of the application state that stand on their own: the preferences store, which
// addresses are used, version numbers, the token's keeping and the single running copy.
#include "app_home.h"

#include "app_state/link_policy.h"
#include "app_state/single_instance.h"
#include "app_state/versions.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

class TestAppStateParts : public QObject
{
    Q_OBJECT

private slots:
    void preferencesKeepTypesAndWriteThrough();
    void preferencesReadWhatOthersWrote_data();
    void preferencesReadWhatOthersWrote();
    void preferencesTellRefusedWrites();
    void preferencesKeepWhatTheyDoNotRead();
    void backendAddresses_data();
    void backendAddresses();
    void updateLinks_data();
    void updateLinks();
    void versions_data();
    void versions();
    void tokenMovesOutOfThePreferences();
    void storeIsAskedOnlyWhileItMayHoldAToken();
    void tokenWithoutCredentialStore();
    void tokenEntryBelongsToOneStore();
    void secondCopyAsksTheFirstToShow();
    void lockLeftUnderOurIdIsTakenOver();
    void handOverWaitsForTheLock();
    void handOverMarkNeverFollowsALink();
    void silentCallerIsDropped();
    void unsafeFolderStopsTheStart();

private:
    QTemporaryDir m_dir;
};

void TestAppStateParts::preferencesKeepTypesAndWriteThrough()
{
    const QString path = m_dir.filePath(QStringLiteral("typed.conf"));
    Preferences prefs(path);
    prefs.setText(Preferences::kLang, QStringLiteral("zh"));
    prefs.setInteger(Preferences::kAccent, 4);
    prefs.setBoolean(Preferences::kTun, false);
    prefs.setList(Preferences::kBackends,
                  {QStringLiteral("https://a.example"), QStringLiteral("https://b.example")});
    prefs.setList(Preferences::kLocalProfiles, {QStringLiteral(R"({"a": "x, y"})")});

    // Written through: another reader of the same file sees every value at once.
    Preferences other(path);
    QCOMPARE(other.text(Preferences::kLang), QStringLiteral("zh"));
    QCOMPARE(other.integer(Preferences::kAccent), 4);
    QCOMPARE(other.boolean(Preferences::kTun), false);
    QCOMPARE(other.list(Preferences::kBackends),
             QStringList({QStringLiteral("https://a.example"), QStringLiteral("https://b.example")}));
    QCOMPARE(other.list(Preferences::kLocalProfiles), QStringList{QStringLiteral(R"({"a": "x, y"})")});

    prefs.remove(Preferences::kAccent);
    QCOMPARE(Preferences(path).integer(Preferences::kAccent), std::nullopt);
    QCOMPARE(prefs.integer(Preferences::kAccent), std::nullopt);
    // A key read as the wrong kind is absent, not a crash or a made-up value.
    QCOMPARE(other.integer(Preferences::kLang), std::nullopt);
    QCOMPARE(other.boolean(Preferences::kLang), std::nullopt);
}

// A store that cannot be written (its folder is a file, which stops root too) says so for each
// write, and a write after the store is back is judged on its own.
void TestAppStateParts::preferencesTellRefusedWrites()
{
    const QString folder = m_dir.filePath(QStringLiteral("refusing"));
    QVERIFY(QDir().mkpath(folder));
    Preferences prefs(folder + QStringLiteral("/TarnVPN.conf"));
    QStringList failed;
    prefs.setFailureHandler([&failed](const QString &key) { failed.append(key); });
    QVERIFY(prefs.setInteger(Preferences::kProxyPort, 1));

    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!prefs.setInteger(Preferences::kProxyPort, 2));
    QVERIFY(!prefs.remove(Preferences::kLang));
    QCOMPARE(failed, QStringList({QStringLiteral("proxyPort"), QStringLiteral("lang")}));
    QCOMPARE(prefs.integer(Preferences::kProxyPort), 2); // kept for this run

    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(prefs.setInteger(Preferences::kProxyPort, 3));
    QCOMPARE(Preferences(folder + QStringLiteral("/TarnVPN.conf")).integer(Preferences::kProxyPort), 3);
    QCOMPARE(failed.size(), 2);
}

void TestAppStateParts::preferencesReadWhatOthersWrote_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QVariant>("expected"); // int, bool, QStringList, or invalid for none

    QTest::newRow("single text as list") << QStringLiteral("backends=http://127.0.0.1:8787")
                                         << QVariant(QStringList{QStringLiteral("http://127.0.0.1:8787")});
    QTest::newRow("integer") << QStringLiteral("proxyPort=51234") << QVariant(51234);
    QTest::newRow("integer with garbage") << QStringLiteral("proxyPort=51x") << QVariant();
    QTest::newRow("boolean") << QStringLiteral("tun=true") << QVariant(true);
    QTest::newRow("boolean garbage") << QStringLiteral("tun=maybe") << QVariant();
    // Serialized values are never decoded: the first would read as 5, the second asks for
    // gigabytes; neither is one of our plain values.
    QTest::newRow("serialized integer")
        << QStringLiteral(R"(proxyPort=@Variant(\0\0\0\x2\0\0\0\0\x5))") << QVariant();
    QTest::newRow("serialized huge list")
        << QStringLiteral(R"(backends=@Variant(\0\0\0\v\0\xff\xff\xff\xf0))") << QVariant();
    QTest::newRow("doubled @ is a text")
        << QStringLiteral("backends=@@https://a, @@")
        << QVariant(QStringList{QStringLiteral("@https://a"), QStringLiteral("@")});
}

void TestAppStateParts::preferencesReadWhatOthersWrote()
{
    QFETCH(QString, line);
    QFETCH(QVariant, expected);
    const QString path = m_dir.filePath(QStringLiteral("hand.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\n" + line.toUtf8() + "\n");
    file.close();

    Preferences prefs(path);
    const char *key = line.startsWith(u"backends")    ? Preferences::kBackends
                      : line.startsWith(u"proxyPort") ? Preferences::kProxyPort
                                                      : Preferences::kTun;
    if (key == Preferences::kBackends)
        QCOMPARE(prefs.list(key),
                 expected.isValid() ? std::optional<QStringList>(expected.toStringList()) : std::nullopt);
    else if (key == Preferences::kProxyPort)
        QCOMPARE(prefs.integer(key),
                 expected.isValid() ? std::optional<int>(expected.toInt()) : std::nullopt);
    else
        QCOMPARE(prefs.boolean(key),
                 expected.isValid() ? std::optional<bool>(expected.toBool()) : std::nullopt);
}

// What the store cannot read as a plain value stays in the file as it was, untouched by writes;
// every text a list can hold comes back exactly.
void TestAppStateParts::preferencesKeepWhatTheyDoNotRead()
{
    const QString path = m_dir.filePath(QStringLiteral("foreign.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray serialized = R"(accent=@Variant(\0\0\0\x7f\0\0\0\x1e))";
    file.write("[General]\n" + serialized + "\nlang=ja\n\n[Other]\ntoken=x\n");
    file.close();

    const QStringList texts{QString(),
                            QStringLiteral(" padded\t"),
                            QStringLiteral("a, b; c = d"),
                            QStringLiteral("@Invalid()"),
                            QStringLiteral(R"({"name":"\u4e1c\u4eac","q":"\"x\""} \x41)"),
                            QString::fromUtf8("东京 \x01\x7f\r\n"),
                            QString(QChar(0xd800)) + QStringLiteral("ab"),
                            QStringLiteral("ends with \\")};
    {
        Preferences prefs(path);
        QCOMPARE(prefs.integer(Preferences::kAccent), std::nullopt);
        QCOMPARE(prefs.text(Preferences::kLang), QStringLiteral("ja"));
        QVERIFY(prefs.setList(Preferences::kLocalProfiles, texts));
    }
    QCOMPARE(Preferences(path).list(Preferences::kLocalProfiles), texts);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("\n" + serialized + "\n"));
    QVERIFY(stored.contains("[Other]\ntoken=x\n"));
}

void TestAppStateParts::backendAddresses_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("https") << "https://api.example.com:8443" << true;
    QTest::newRow("https with path") << "https://api.example.com/v1" << true;
    QTest::newRow("loopback http") << "http://127.0.0.1:8787" << true;
    QTest::newRow("localhost http") << "http://localhost:8787" << true;
    QTest::newRow("ipv6 loopback http") << "http://[::1]:8787" << true;
    QTest::newRow("plain http elsewhere") << "http://api.example.com" << false;
    QTest::newRow("http to a lookalike host") << "http://127.0.0.1.example.com" << false;
    QTest::newRow("no scheme") << "api.example.com" << false;
    QTest::newRow("other scheme") << "ftp://api.example.com" << false;
    QTest::newRow("credentials inside") << "https://user:pw@api.example.com" << false;
    QTest::newRow("no host") << "https://" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
}

void TestAppStateParts::backendAddresses()
{
    QFETCH(QString, entry);
    QFETCH(bool, allowed);
    QCOMPARE(link_policy::isAllowedBackend(entry), allowed);
    QCOMPARE(link_policy::refusedBackends({entry}).isEmpty(), allowed);
}

void TestAppStateParts::updateLinks_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected"); // empty: not offered

    QTest::newRow("absolute path") << "https://api.example.com:8443"
                                   << "/download/app.exe"
                                   << "https://api.example.com:8443/download/app.exe";
    QTest::newRow("relative path") << "https://api.example.com/v1"
                                   << "download/app.exe"
                                   << "https://api.example.com/v1/download/app.exe";
    QTest::newRow("absolute https") << "https://api.example.com"
                                    << "https://cdn.example.com/app.exe"
                                    << "https://cdn.example.com/app.exe";
    QTest::newRow("absolute http refused") << "https://api.example.com"
                                           << "http://cdn.example.com/app.exe"
                                           << "";
    QTest::newRow("loopback base") << "http://127.0.0.1:8787"
                                   << "/download/app.exe"
                                   << "http://127.0.0.1:8787/download/app.exe";
    QTest::newRow("other scheme refused") << "https://api.example.com"
                                          << "file:///C:/evil.exe"
                                          << "";
    QTest::newRow("scheme-relative to http") << "http://127.0.0.1:8787"
                                             << "//evil.example/app.exe"
                                             << "";
    QTest::newRow("no base") << ""
                             << "/download/app.exe"
                             << "";
}

void TestAppStateParts::updateLinks()
{
    QFETCH(QString, base);
    QFETCH(QString, link);
    QFETCH(QString, expected);
    const auto resolved =
        link_policy::resolveUpdateLink(base.isEmpty() ? std::nullopt : std::optional<QString>(base), link);
    QCOMPARE(resolved.value_or(QString()), expected);
}

void TestAppStateParts::versions_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("newer");

    for (const char *v : {"1.2.1", "1.3", "2", "1.10.0-rc1", "v1.2.1", "1.2.99999999999999999999999999999"})
        QTest::newRow(v) << QString::fromLatin1(v) << (QByteArray(v) != "1.2.99999999999999999999999999999");
    for (const char *v : {"1.2", "1.2.0", "1.2.0.9", "1.1.99", "", "abc", "0.9"})
        QTest::newRow(v[0] ? v : "empty") << QString::fromLatin1(v) << false;
}

void TestAppStateParts::versions()
{
    QFETCH(QString, version);
    QFETCH(bool, newer);
    // A piece too large to read counts as 0, so an absurd number offers nothing.
    QCOMPARE(versions::isNewer(version, QStringLiteral("1.2.0")), newer);
    QCOMPARE(versions::_numbers(QStringLiteral("1.10.0-rc1")), QList<qint64>({1, 10, 1}));
}

void TestAppStateParts::tokenMovesOutOfThePreferences()
{
    const QString path = m_dir.filePath(QStringLiteral("legacy.conf"));
    Preferences prefs(path);
    prefs.setText(Preferences::kToken, QStringLiteral("old-token"));
    auto keychain = std::make_shared<MemoryKeychain>();
    TokenStore tokens(keychain, TokenStore::entryKeyFor(prefs.location()));

    QCOMPARE(test_support::run(tokens.load(prefs)), QStringLiteral("old-token"));
    QCOMPARE(Preferences(path).text(Preferences::kToken), std::nullopt);
    QCOMPARE(keychain->entries.value(TokenStore::entryKeyFor(prefs.location())), QStringLiteral("old-token"));
    QVERIFY(!tokens.sessionOnly());
    // The next start finds it in the credential store.
    QCOMPARE(test_support::run(tokens.load(prefs)), QStringLiteral("old-token"));

    QVERIFY(test_support::run(tokens.clear(prefs)));
    QCOMPARE(test_support::run(tokens.load(prefs)), std::nullopt);

    // A log-out while the store is unavailable: the token stays there, and the next start removes
    // it instead of logging back in with it.
    test_support::run(tokens.save(QStringLiteral("next-token"), prefs));
    keychain->available = false;
    QVERIFY(!test_support::run(tokens.clear(prefs)));
    QVERIFY(keychain->entries.contains(TokenStore::entryKeyFor(prefs.location())));
    keychain->available = true;
    TokenStore nextStart(keychain, TokenStore::entryKeyFor(prefs.location()));
    QCOMPARE(test_support::run(nextStart.load(prefs)), std::nullopt);
    QVERIFY(keychain->entries.isEmpty());
    QCOMPARE(Preferences(path).boolean(Preferences::kTokenRemovalPending), std::nullopt);
}

// A start without a login leaves the credential store alone once it has said that it holds no
// token; a saved token is read again at the next start, and a store that did not answer is asked
// again.
void TestAppStateParts::storeIsAskedOnlyWhileItMayHoldAToken()
{
    const QString path = m_dir.filePath(QStringLiteral("visitor.conf"));
    Preferences prefs(path);
    auto keychain = std::make_shared<MemoryKeychain>();
    const QString key = TokenStore::entryKeyFor(prefs.location());
    const auto start = [&]() { return test_support::run(TokenStore(keychain, key).load(prefs)); };

    keychain->available = false;
    QCOMPARE(start(), std::nullopt);
    keychain->available = true;
    QCOMPARE(start(), std::nullopt);
    QCOMPARE(keychain->reads, 2);
    QCOMPARE(start(), std::nullopt);
    QCOMPARE(keychain->reads, 2);

    TokenStore login(keychain, key);
    test_support::run(login.save(QStringLiteral("token"), prefs));
    QCOMPARE(start(), QStringLiteral("token"));
    QCOMPARE(keychain->reads, 3);
    QVERIFY(test_support::run(login.clear(prefs)));
    QCOMPARE(start(), std::nullopt);
    QCOMPARE(keychain->reads, 3);

    // What the next run goes by is in the preferences file, never the token.
    QCOMPARE(Preferences(path).boolean(Preferences::kTokenStored), false);
}

void TestAppStateParts::tokenWithoutCredentialStore()
{
    const QString path = m_dir.filePath(QStringLiteral("nokeychain.conf"));
    Preferences prefs(path);
    prefs.setText(Preferences::kToken, QStringLiteral("old-token"));
    auto keychain = std::make_shared<MemoryKeychain>();
    keychain->available = false;
    TokenStore tokens(keychain, TokenStore::entryKeyFor(prefs.location()));

    // Held for this run, never left in the clear.
    QCOMPARE(test_support::run(tokens.load(prefs)), QStringLiteral("old-token"));
    QVERIFY(tokens.sessionOnly());
    QCOMPARE(Preferences(path).text(Preferences::kToken), std::nullopt);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("old-token"));
}

void TestAppStateParts::tokenEntryBelongsToOneStore()
{
    const QString a = TokenStore::entryKeyFor(QStringLiteral("/home/a/.config/Tarn/TarnVPN.conf"));
    const QString b = TokenStore::entryKeyFor(QStringLiteral("/home/b/.config/Tarn/TarnVPN.conf"));
    QVERIFY(a != b);
    QCOMPARE(a, TokenStore::entryKeyFor(QStringLiteral("/home/a/.config/Tarn/TarnVPN.conf")));
}

void TestAppStateParts::secondCopyAsksTheFirstToShow()
{
    const QString dataDir = m_dir.filePath(QStringLiteral("single"));
    SingleInstance first(dataDir);
    QCOMPARE(first.claim(), SingleInstance::Role::Primary);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    SingleInstance second(dataDir);
    QCOMPARE(second.claim(0ms), SingleInstance::Role::Secondary);
    QTRY_COMPARE(shown.count(), 1);

    // Another data folder is another program as far as locking goes.
    SingleInstance elsewhere(m_dir.filePath(QStringLiteral("single-other")));
    QCOMPARE(elsewhere.claim(0ms), SingleInstance::Role::Primary);
    QVERIFY(SingleInstance::serverName(dataDir) !=
            SingleInstance::serverName(m_dir.filePath("single-other")));
}

void TestAppStateParts::lockLeftUnderOurIdIsTakenOver()
{
    // A copy that was killed while holding the lock, whose process id the system has given to this
    // start: its lock file names this process, but no copy is running.
    const QString dataDir = m_dir.filePath(QStringLiteral("single-leftover"));
    const QString lockFile = QDir(dataDir).filePath(QStringLiteral("tarn-vpn.lock"));
    QByteArray left;
    {
        SingleInstance killed(dataDir);
        QCOMPARE(killed.claim(), SingleInstance::Role::Primary);
        QFile file(lockFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        left = file.readAll();
    }
    QFile file(lockFile);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    file.write(left);
    file.close();

    SingleInstance next(dataDir);
    QCOMPARE(next.claim(0ms), SingleInstance::Role::Primary);
    // And holds it for real now: a further start steps back.
    QCOMPARE(SingleInstance(dataDir).claim(0ms), SingleInstance::Role::Secondary);
}

void TestAppStateParts::handOverWaitsForTheLock()
{
    const QString dataDir = m_dir.filePath(QStringLiteral("handover"));
    SingleInstance old(dataDir);
    QCOMPARE(old.claim(), SingleInstance::Role::Primary);

    // Without a mark a second start steps back at once.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(SingleInstance(dataDir).claim(2s), SingleInstance::Role::Secondary);
    QVERIFY(clock.elapsed() < 1000);

    // With a fresh mark it waits for the old copy to let go (here it never does).
    QVERIFY(SingleInstance::leaveHandOverMark(dataDir));
    clock.restart();
    QCOMPARE(SingleInstance(dataDir).claim(400ms), SingleInstance::Role::Secondary);
    QVERIFY(clock.elapsed() >= 350);

    // The mark is left before the consent prompt: a user who answered late still gets the hand-over.
    QFile mark(QDir(dataDir).filePath(QStringLiteral("handover")));
    const auto ageMark = [&mark](std::chrono::seconds age) {
        QVERIFY(mark.open(QIODevice::ReadWrite));
        QVERIFY(mark.setFileTime(QDateTime::currentDateTime().addSecs(-age.count()),
                                 QFileDevice::FileModificationTime));
        mark.close();
    };
    ageMark(std::chrono::duration_cast<std::chrono::seconds>(kConsentTimeLimit) - 5s);
    clock.restart();
    QCOMPARE(SingleInstance(dataDir).claim(400ms), SingleInstance::Role::Secondary);
    QVERIFY(clock.elapsed() >= 350);

    // A mark left long ago by a restart that never came is ignored.
    ageMark(SingleInstance::kHandOverFreshFor + 60s);
    clock.restart();
    QCOMPARE(SingleInstance(dataDir).claim(2s), SingleInstance::Role::Secondary);
    QVERIFY(clock.elapsed() < 1000);
}

// A link planted under the mark's name is replaced; the file it points at is left as it was.
void TestAppStateParts::handOverMarkNeverFollowsALink()
{
    const QString dataDir = m_dir.filePath(QStringLiteral("linked"));
    QVERIFY(QDir().mkpath(dataDir));
    const QString victim = m_dir.filePath(QStringLiteral("victim"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("precious");
    file.close();
    const QString mark = QDir(dataDir).filePath(QStringLiteral("handover"));
    QVERIFY(QFile::link(victim, mark));

    QVERIFY(SingleInstance::leaveHandOverMark(dataDir));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("precious"));
    QVERIFY(!QFileInfo(mark).isSymLink());
}

// A caller that connects and never finishes its line is hung up on after about two seconds.
void TestAppStateParts::silentCallerIsDropped()
{
    const QString dataDir = m_dir.filePath(QStringLiteral("silent"));
    SingleInstance first(dataDir);
    QCOMPARE(first.claim(), SingleInstance::Role::Primary);
    QLocalSocket caller;
    caller.connectToServer(SingleInstance::serverName(dataDir));
    QVERIFY(caller.waitForConnected(2000));
    caller.write("sh");
    QVERIFY(caller.waitForBytesWritten(2000));
    QTRY_COMPARE_WITH_TIMEOUT(caller.state(), QLocalSocket::UnconnectedState, 5000);
}

// A data folder that cannot be made this user's own stops the start with a reason, instead of a
// second start that steps back without a word.
void TestAppStateParts::unsafeFolderStopsTheStart()
{
    const QString notAFolder = m_dir.filePath(QStringLiteral("plain-file"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    SingleInstance instance(notAFolder);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, instance.claim(0ms));
}

QTEST_GUILESS_MAIN(TestAppStateParts)
#include "tst_app_state_parts.moc"
