#include "account/CredentialStore.h"

#include "foundation/AppLog.h"
#include "foundation/DataStorage.h"
#include "foundation/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libsecret/secret.h>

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
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(cookieSchema(), nullptr, &error, "item", kItemName, nullptr);
    if (value) secret_password_free(value);
    if (!error) return true;
    g_error_free(error);
    return false;
}

std::optional<QString> SecretServiceCredentialStore::readCookie() {
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(cookieSchema(), nullptr, &error, "item", kItemName, nullptr);
    if (failed(error, "read") || !value) return std::nullopt;
    const QString cookie = QString::fromUtf8(value);
    secret_password_free(value);
    return cookie;
}

bool SecretServiceCredentialStore::storeCookie(const QString& cookie) {
    GError* error = nullptr;
    const QByteArray value = cookie.toUtf8();
    const gboolean ok = secret_password_store_sync(cookieSchema(), SECRET_COLLECTION_DEFAULT,
                                                   MC_BUNDLE_IDENTIFIER " sign-in", value.constData(), nullptr,
                                                   &error, "item", kItemName, nullptr);
    return !failed(error, "store") && ok;
}

bool SecretServiceCredentialStore::removeCookie() {
    GError* error = nullptr;
    secret_password_clear_sync(cookieSchema(), nullptr, &error, "item", kItemName, nullptr);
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

std::unique_ptr<CredentialStore> makeSystemCredentialStore(const QString& fallbackPath) {
    if (SecretServiceCredentialStore::isRunning()) return std::make_unique<SecretServiceCredentialStore>();
    qCInfo(lcApp) << "no Secret Service: the sign-in is remembered in an owner-only file";
    return std::make_unique<FileCredentialStore>(fallbackPath);
}

void moveCookieFromSettings(DataStorage& settings, CredentialStore& store) {
    const QString key = QString::fromLatin1(kItemName);
    const QVariant left = settings.itemValueForKey(key);
    if (!left.isValid()) return;
    if (!store.readCookie() && left.typeId() == QMetaType::QString && !left.toString().isEmpty()) {
        if (!store.storeCookie(left.toString())) return;  // kept where it is until it can move
    }
    settings.removeItemValueForKey(key);
}
