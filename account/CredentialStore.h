#pragma once

#include <QString>

#include <memory>
#include <optional>

class DataStorage;

// Where the remembered authorisation cookie lives: the system's credential
// store. Calls may block (D-Bus, disk): the session makes its writes off the
// GUI thread.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // None when nothing is stored (or the store cannot be read).
    virtual std::optional<QString> readCookie() = 0;
    virtual bool storeCookie(const QString& cookie) = 0;
    virtual bool removeCookie() = 0;
    // For the log: "secret-service" or "file".
    virtual QString kind() const = 0;
};

// The Secret Service of the desktop session (libsecret): the application's
// item "AUTHCOOKIE".
class SecretServiceCredentialStore : public CredentialStore {
public:
    // True when a Secret Service owns its name on the session bus. Blocks.
    static bool isRunning();
    std::optional<QString> readCookie() override;
    bool storeCookie(const QString& cookie) override;
    bool removeCookie() override;
    QString kind() const override { return QStringLiteral("secret-service"); }
};

// Without a Secret Service: one file readable by the owner only (mode 0600),
// replaced atomically.
class FileCredentialStore : public CredentialStore {
public:
    explicit FileCredentialStore(QString path);
    std::optional<QString> readCookie() override;
    bool storeCookie(const QString& cookie) override;
    bool removeCookie() override;
    QString kind() const override { return QStringLiteral("file"); }
    QString path() const { return m_path; }

private:
    QString m_path;
};

// The Secret Service when one runs, else the file at `fallbackPath`; the
// choice is made at the store's first call, not here.
std::unique_ptr<CredentialStore> makeSystemCredentialStore(const QString& fallbackPath);
// The file's place in the application-support folder.
QString defaultCredentialFilePath();

// A cookie an older version left under "AUTHCOOKIE" in the settings file goes
// into the store (when the store holds none) and out of the file. Returns the
// remembered cookie, read from the store once. Blocks (D-Bus, disk).
std::optional<QString> moveCookieFromSettings(DataStorage& settings, CredentialStore& store);
