#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The player's global configuration, "global_player_configure.json": the data
// copy in the application-support folder (the bundle's copy when that does not
// read), refreshed once per run from the static-file host when the service has
// a higher "version".
class CloudConfigureManager {
public:
    // (path, bytes, error text) -> written; the default replaces the file atomically.
    using FileWriter = std::function<bool(const QString& path, const QByteArray& data, QString* error)>;

    static constexpr const char* kFileName = "global_player_configure.json";
    static constexpr const char* kRemotePath = "/ext/common/mac/global_player_configure.json";

    // The one configuration object, read from the data copy on first use; never freed.
    static CloudConfigureManager& instance();

    // Reads the document at `path` (initWithJson). Waits at destruction for a
    // refresh still running.
    explicit CloudConfigureManager(const QString& path);
    ~CloudConfigureManager();
    CloudConfigureManager(const CloudConfigureManager&) = delete;
    CloudConfigureManager& operator=(const CloudConfigureManager&) = delete;

    // Reads the file as the current document; when it does not read or parse,
    // deletes it and serves the bundle's copy instead (nothing is written).
    void initWithJson(const QString& path);

    // The current document, or nothing when neither copy could be read. A
    // document is never changed once handed out.
    std::optional<QVariantMap> configurationInfo() const;

    // Starts the refresh on a global background queue and returns at once.
    void getUpdateInfoFromNet();
    // The refresh itself, on the calling (worker) thread: true when a newer
    // document was taken.
    bool updateFromNet();

    // GET past every cache, on the calling (worker) thread; the body of a 200, else nothing.
    static std::optional<QByteArray> downloadFromNet(const QString& address);
    static QString remoteAddress();

    QString dataPath() const { return m_path; }
    QString backupPath() const { return m_path + QStringLiteral(".backup"); }

    // Tests make the data-copy write fail through this.
    void setFileWriter(FileWriter writer);

    // --- What the player reads -------------------------------------------------
    // The first "hard_soft_decode" entry whose "channel_id" is the channel
    // (the program's channel when empty).
    std::optional<QVariantMap> hardSoftDecodeForChannel(const QString& channelId = QString()) const;
    // "veld" of that entry: start the engine's P2P cache. Off without an entry.
    bool isVeldEnabled(const QString& channelId = QString()) const;
    // "hard_decode" of that entry. Off without an entry.
    bool isHardDecodeEnabled(const QString& channelId = QString()) const;
    // "bitstreams": objects with "value", "name" and "type".
    QVariantList bitstreams() const;
    // The first "error_list" entry for the engine code whose "server_errorcode"
    // is the server's code or empty (any code); else the "default" object;
    // empty when neither exists.
    QVariantMap playerErrorFor(qint64 krelErrorCode, const QString& serverErrorCode) const;
    // A "player_tips" object ("on", "text", "position", "button"); empty when absent.
    QVariantMap playerTip(const QString& name) const;
    // A "loading_image" address ("default", "vip", "zizhiju", "dubo"); empty when absent.
    QString loadingImage(const QString& kind) const;

private:
    std::shared_ptr<const QVariantMap> current() const;
    void publish(std::shared_ptr<const QVariantMap> document);

    QString m_path;
    mutable std::mutex m_mutex;  // the current document and the writer
    std::shared_ptr<const QVariantMap> m_document;
    FileWriter m_writer;

    std::mutex m_refreshMutex;  // one refresh at a time

    std::mutex m_pendingMutex;
    std::condition_variable m_pendingDone;
    int m_pending = 0;
};
