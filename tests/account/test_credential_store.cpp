// The remembered cookie in the desktop's Secret Service and, without one, in
// an owner-only file; the move of an older version's copy out of the settings file.
#include "account/CredentialStore.h"
#include "foundation/DataStorage.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A session bus of its own with gnome-keyring-daemon on it, unlocked with a
// test password; one per test program, since GLib keeps the first session bus
// it connects to.
class KeyringBus {
public:
    // Built at the first call, so a run that never reaches the keyring test starts neither daemon.
    // The object lives until the program exits, when its destructor ends both processes.
    static KeyringBus& instance() {
        static KeyringBus bus;
        return bus;
    }
    bool isUp() const { return m_up; }
    QString failure() const { return m_failure; }

    // Stops the keyring daemon before the bus it is connected to. The temporary directory is
    // declared first and therefore destroyed last, after both processes that have files in it are
    // gone.
    ~KeyringBus() {
        for (QProcess* p : {&m_keyring, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }

private:
    // Each step depends on the one before: the bus must print its address before the keyring can
    // be pointed at it, and the keyring must answer before it can be probed. A failing step leaves
    // a message in m_failure and m_up false, which the test reports instead of crashing.
    KeyringBus() {
        const QString home = m_dir.path();
        QDir().mkpath(home + "/run");
        // The XDG rules want the runtime directory to be accessible to its owner alone.
        QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        env.insert("XDG_DATA_HOME", home + "/data");
        m_bus.setProcessEnvironment(env);
        // No service activation: only the daemon started here may own the
        // Secret Service name, never one the bus starts without the password.
        QFile config(home + "/bus.conf");
        if (!config.open(QIODevice::WriteOnly)) {
            m_failure = "cannot write the test bus configuration";
            return;
        }
        config.write("<busconfig><type>session</type><listen>unix:tmpdir=" + QFile::encodeName(home) +
                     "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        config.close();
        m_bus.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--nopidfile", "--print-address=1"});
        // The bus prints its address on standard output once it has one, so readable output also
        // tells that the address can be used.
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000)) {
            m_failure = "dbus-daemon --session did not start (is the dbus package installed?)";
            return;
        }
        const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        m_keyring.setProcessEnvironment(env);
        m_keyring.start("gnome-keyring-daemon", {"--unlock", "--components=secrets", "--foreground"});
        if (!m_keyring.waitForStarted(5000)) {
            m_failure = "gnome-keyring-daemon did not start (is the gnome-keyring package installed?)";
            return;
        }
        // With --unlock the daemon reads the password from standard input up to its end, so the
        // channel has to be closed before it goes on.
        m_keyring.write("test-keyring-password");
        m_keyring.closeWriteChannel();
        // Set for this process too, and before the first Secret Service call, because the
        // connection GLib makes then is the one it keeps.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        m_up = waitFor([] { return SecretServiceCredentialStore::isRunning(); }, 10000);
        if (!m_up) {
            m_failure = "no Secret Service answered on the test bus";
            return;
        }
        // The daemon makes its unlocked login keyring just after it answers.
        SecretServiceCredentialStore probe;
        // Retries until a write succeeds, then removes the probe so that the tests find no cookie
        // of its making. If no write succeeds within ten seconds, the removal is skipped and m_up
        // ends false.
        m_up = waitFor([&probe] { return probe.storeCookie("probe"); }, 10000) && probe.removeCookie();
        if (!m_up) {
            m_failure = "the test keyring did not unlock: " +
                        QString::fromUtf8(m_keyring.readAllStandardError() + m_keyring.readAllStandardOutput());
        }
    }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    bool m_up = false;
    QString m_failure;
};

}  // namespace

TEST(FileCredentialStoreTest, KeepsTheCookieOwnerOnlyAndForgetsIt) {
    TestHome home;
    FileCredentialStore store(home.appSupportPath() + "authcookie");
    EXPECT_FALSE(store.readCookie());
    EXPECT_TRUE(store.removeCookie()) << "nothing to remove is no failure";
    ASSERT_TRUE(store.storeCookie("cookie-one"));
    ASSERT_TRUE(store.storeCookie("cookie-two"));
    EXPECT_EQ(store.readCookie(), QString("cookie-two"));
    // The mask strips the file type bits, leaving the permissions: 0600 is read and write for the
    // owner and nothing for group or others.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(store.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Checked after two writes, so neither the first store nor the replacement may leave a file
    // with this suffix behind.
    EXPECT_FALSE(QFileInfo::exists(store.path() + ".new"));
    ASSERT_TRUE(store.removeCookie());
    EXPECT_FALSE(store.readCookie());
    EXPECT_FALSE(QFileInfo::exists(store.path()));
}

TEST(FileCredentialStoreTest, WithoutASessionBusTheFileIsChosen) {
    TestHome home;
    // Both variables matter: without an address, D-Bus clients may still look for a socket named
    // bus in the runtime directory, so that is pointed at the test home, which has none. The old
    // values are saved because the environment belongs to the whole test program.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    const auto store = makeSystemCredentialStore(home.appSupportPath() + "authcookie");
    // Chosen at its first call.
    const QString kind = store->kind();
    // Restored before the expectation and only after kind() has made the choice; restoring sooner
    // could let the store find the real bus. An address that was unset or empty simply stays
    // unset.
    if (!saved.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    if (!runtime.isEmpty()) qputenv("XDG_RUNTIME_DIR", runtime);
    else qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(kind, "file");
}

TEST(CredentialMoveTest, ACookieLeftInTheSettingsFileMovesOnce) {
    TestHome home;
    // The settings file starts with left and the store with inStore, where nullopt means no
    // cookie. The value in expected must be both what the move returns and what the store holds
    // afterwards.
    struct Case {
        const char* name;
        QVariant left;
        std::optional<QString> inStore;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"moved", QString("old-cookie"), std::nullopt, QString("old-cookie")},
        {"store wins", QString("old-cookie"), QString("new-cookie"), QString("new-cookie")},
        {"nothing left", QVariant(), std::nullopt, std::nullopt},
        {"empty text", QString(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is part of both file names, so no row sees what the one before it left on
        // disk.
        DataStorage settings(home.appSupportPath() + QString("settings-%1.plist").arg(c.name));
        FileCredentialStore store(home.appSupportPath() + QString("cookie-%1").arg(c.name));
        settings.setItemValue(c.left, "AUTHCOOKIE");
        settings.setItemValue(QString("1"), "ISAUTOLOGIN");
        if (c.inStore) store.storeCookie(*c.inStore);
        EXPECT_EQ(moveCookieFromSettings(settings, store), c.expected) << "the remembered cookie";
        EXPECT_EQ(store.readCookie(), c.expected);
        // The old key must be gone in every row, also where the store's own cookie won or the text
        // was empty, while the unrelated auto-login setting survives.
        EXPECT_FALSE(settings.isItemValueExistsForKey("AUTHCOOKIE"));
        EXPECT_TRUE(settings.isItemValueExistsForKey("ISAUTOLOGIN"));
    }
}

TEST(SecretServiceCredentialStoreTest, KeepsTheCookieInTheKeyring) {
    // Must come before makeSystemCredentialStore, since bringing up the bus sets the address by
    // which the Secret Service is found.
    KeyringBus& bus = KeyringBus::instance();
    ASSERT_TRUE(bus.isUp()) << bus.failure().toStdString();
    TestHome home;
    const auto chosen = makeSystemCredentialStore(home.appSupportPath() + "authcookie");
    EXPECT_EQ(chosen->kind(), "secret-service");
    ASSERT_TRUE(chosen->storeCookie("cookie-chosen"));
    EXPECT_EQ(chosen->readCookie(), QString("cookie-chosen"));

    SecretServiceCredentialStore store;
    // Clears what the chosen store wrote above, so the reads that follow begin from no cookie.
    ASSERT_TRUE(store.removeCookie());
    EXPECT_FALSE(store.readCookie());
    ASSERT_TRUE(store.storeCookie("cookie-one"));
    ASSERT_TRUE(store.storeCookie("cookie-two"));
    EXPECT_EQ(store.readCookie(), QString("cookie-two")) << "one item, replaced";
    ASSERT_TRUE(store.removeCookie());
    EXPECT_FALSE(store.readCookie());
    EXPECT_FALSE(QFileInfo::exists(home.appSupportPath() + "authcookie")) << "no file beside the keyring";
}
