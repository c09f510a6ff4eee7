#include "account/CredentialStore.h"

#include "foundation/AppLog.h"
#include "foundation/DataStorage.h"
#include "foundation/Utils.h"
#include "platform/SystemLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libsecret/secret.h>

#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kItemName[] = "AUTHCOOKIE";

const SecretSchema* cookieSchema() {
    static const SecretSchema schema = {
        MC_BUNDLE_IDENTIFIER ".account",
        SECRET_SCHEMA_NONE,
        {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// libsecret, with GIO and GObject under it, is opened at the first use of the
// Secret Service instead of being linked: linked, it would load before main()
// for a store read once, off the GUI thread. Its headers give the types only.
struct SecretApi {
    decltype(&secret_service_get_sync) serviceGet = nullptr;
    decltype(&secret_password_lookupv_sync) lookup = nullptr;
    decltype(&secret_password_storev_sync) store = nullptr;
    decltype(&secret_password_clearv_sync) clear = nullptr;
    decltype(&secret_password_free) freePassword = nullptr;
    decltype(&g_dbus_proxy_get_name_owner) nameOwner = nullptr;
    decltype(&g_object_unref) unref = nullptr;
};

// Null when libsecret is not there (said once).
const SecretApi* secretApi() {
    return SystemLibrary::functions<SecretApi>(
        "libsecret-1.so.0", "the Secret Service", [](const SystemLibrary& l, SecretApi& a) {
            return l.resolve("secret_service_get_sync", a.serviceGet) &&
                   l.resolve("secret_password_lookupv_sync", a.lookup) &&
                   l.resolve("secret_password_storev_sync", a.store) &&
                   l.resolve("secret_password_clearv_sync", a.clear) &&
                   l.resolve("secret_password_free", a.freePassword) &&
                   l.resolve("g_dbus_proxy_get_name_owner", a.nameOwner) &&
                   l.resolve("g_object_unref", a.unref);
        });
}

// The cookie's attributes, for the calls that take them as a table.
class CookieAttributes {
public:
    CookieAttributes() : m_table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(m_table, const_cast<char*>("item"), const_cast<char*>(kItemName));
    }
    ~CookieAttributes() { g_hash_table_unref(m_table); }
    CookieAttributes(const CookieAttributes&) = delete;
    CookieAttributes& operator=(const CookieAttributes&) = delete;
    GHashTable* table() const { return m_table; }

private:
    GHashTable* m_table;
};

// Logs the failure's message (never a value) and frees it; true when there was one.
bool failed(GError* error, const char* what) {
    if (!error) return false;
    qCWarning(lcApp).noquote() << "credential store:" << what << "failed:" << QString::fromUtf8(error->message);
    g_error_free(error);
    return true;
}

bool hasSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

// ---- Secret Service ---------------------------------------------------------------

bool SecretServiceCredentialStore::isRunning() {
    // Without a session bus GLib would try to start one: never from here.
    if (!hasSessionBus()) return false;
    const SecretApi* secret = secretApi();
    if (!secret) return false;
    // The service's presence, without reading an item (which may ask to unlock).
    GError* error = nullptr;
    SecretService* service = secret->serviceGet(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        if (error) g_error_free(error);
        return false;
    }
    // A SecretService is a GDBusProxy.
    gchar* owner = secret->nameOwner(reinterpret_cast<GDBusProxy*>(service));
    const bool running = owner != nullptr;
    g_free(owner);
    secret->unref(service);
    return running;
}

std::optional<QString> SecretServiceCredentialStore::readCookie() {
    const SecretApi* secret = secretApi();
    if (!secret) return std::nullopt;
    GError* error = nullptr;
    gchar* value = secret->lookup(cookieSchema(), CookieAttributes().table(), nullptr, &error);
    if (failed(error, "read") || !value) return std::nullopt;
    const QString cookie = QString::fromUtf8(value);
    secret->freePassword(value);
    return cookie;
}

bool SecretServiceCredentialStore::storeCookie(const QString& cookie) {
    const SecretApi* secret = secretApi();
    if (!secret) return false;
    GError* error = nullptr;
    const QByteArray value = cookie.toUtf8();
    const gboolean ok = secret->store(cookieSchema(), CookieAttributes().table(), SECRET_COLLECTION_DEFAULT,
                                      MC_BUNDLE_IDENTIFIER " sign-in", value.constData(), nullptr, &error);
    return !failed(error, "store") && ok;
}

bool SecretServiceCredentialStore::removeCookie() {
    const SecretApi* secret = secretApi();
    if (!secret) return false;
    GError* error = nullptr;
    secret->clear(cookieSchema(), CookieAttributes().table(), nullptr, &error);
    return !failed(error, "remove");
}

// ---- File -----------------------------------------------------------------------------

FileCredentialStore::FileCredentialStore(QString path) : m_path(std::move(path)) {}

std::optional<QString> FileCredentialStore::readCookie() {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return std::nullopt;
    return QString::fromUtf8(bytes);
}

bool FileCredentialStore::storeCookie(const QString& cookie) {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QByteArray target = QFile::encodeName(m_path);
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    // Owner-only from its creation: the cookie is never readable by others.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcApp) << "credential file: cannot create";
        return false;
    }
    const QByteArray bytes = cookie.toUtf8();
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) break;
        done += n;
    }
    const bool written = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        qCWarning(lcApp) << "credential file: cannot write";
        return false;
    }
    return true;
}

bool FileCredentialStore::removeCookie() { return !QFileInfo::exists(m_path) || QFile::remove(m_path); }

// ---- Choice and migration ---------------------------------------------------------------

QString defaultCredentialFilePath() { return Utils::ZvdDocumentPath() + QStringLiteral("authcookie"); }

namespace {

// Picks the Secret Service or the file at its first call, so that making it
// asks nothing of D-Bus: the session makes its calls off the GUI thread.
class SystemCredentialStore : public CredentialStore {
public:
    explicit SystemCredentialStore(QString fallbackPath) : m_fallbackPath(std::move(fallbackPath)) {}
    std::optional<QString> readCookie() override { return chosen().readCookie(); }
    bool storeCookie(const QString& cookie) override { return chosen().storeCookie(cookie); }
    bool removeCookie() override { return chosen().removeCookie(); }
    QString kind() const override { return chosen().kind(); }

private:
    CredentialStore& chosen() const {
        std::call_once(m_choice, [this] {
            if (SecretServiceCredentialStore::isRunning()) {
                m_store = std::make_unique<SecretServiceCredentialStore>();
                return;
            }
            qCInfo(lcApp) << "no Secret Service: the sign-in is remembered in an owner-only file";
            m_store = std::make_unique<FileCredentialStore>(m_fallbackPath);
        });
        return *m_store;
    }

    QString m_fallbackPath;
    mutable std::once_flag m_choice;
    mutable std::unique_ptr<CredentialStore> m_store;
};

}  // namespace

std::unique_ptr<CredentialStore> makeSystemCredentialStore(const QString& fallbackPath) {
    return std::make_unique<SystemCredentialStore>(fallbackPath);
}

std::optional<QString> moveCookieFromSettings(DataStorage& settings, CredentialStore& store) {
    const QString key = QString::fromLatin1(kItemName);
    const QVariant left = settings.itemValueForKey(key);
    std::optional<QString> stored = store.readCookie();
    if (!left.isValid()) return stored;
    if (!stored && left.typeId() == QMetaType::QString && !left.toString().isEmpty()) {
        // Kept where it is until it can move; this run still uses it.
        if (!store.storeCookie(left.toString())) return left.toString();
        stored = left.toString();
    }
    settings.removeItemValueForKey(key);
    return stored;
}
