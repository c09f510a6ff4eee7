#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

// The channel navigation configuration: the installed "mac_main_menu.json"
// (channels with their hint words and pages, the hot words, "updateAt") and
// "mac_main_menu_nav.json" (the tab bar's tabs and the "more" pop-up,
// "version"); the schema is written down in resources/mac_main_menu.md.
// Reads are for any thread; a refresh that keeps a file posts
// kMainMenuChangedNotification on the main thread.
class KwMainMenu : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kMainMenuChangedNotification = "KwMainMenuDidChange";

    struct Channel {
        int id = 0;
        QString name;
        QString hint;  // the search field's hint word on this channel
        QString page;  // "main" for the catalogue page, "offline" for channel 104
    };
    struct Tab {
        int id = 0;
        QString name;
    };

    // A fetch of one file: the body, or nothing when no 200 reply came.
    // Runs on a background thread.
    using Fetcher = std::function<std::optional<QByteArray>(const QString& hostKey, const QString& path)>;

    static KwMainMenu& instance();
    // Tests make their own, reading and writing the files in `folder`.
    explicit KwMainMenu(const QString& folder, QObject* parent = nullptr);

    void setFetcher(Fetcher fetcher) { m_fetcher = std::move(fetcher); }

    // Reads both installed files again.
    void reload();
    // Starts the refresh on a background queue and returns at once.
    void getUpdateInfoFromNet();
    // The refresh itself, on the calling (background) thread; true when a file was kept.
    bool refreshNow();

    QList<Channel> channels() const;
    std::optional<Channel> channel(int id) const;
    QString hintWord(int channelId) const;
    QStringList hotWords() const;
    QList<Tab> tabs() const;
    QList<Tab> moreTabs() const;
    qint64 updateAt() const;
    QString version() const;

    // The compare rules: a fetched menu is kept when its "updateAt" is later,
    // a fetched navigation when its "version" is higher; anything that does
    // not parse to the schema is never kept.
    static bool isNewerMenu(const QJsonObject& fetched, const QJsonObject& installed);
    static bool isNewerNavigation(const QJsonObject& fetched, const QJsonObject& installed);
    static bool isValidMenu(const QJsonObject& menu);
    static bool isValidNavigation(const QJsonObject& navigation);

    static constexpr const char* kMenuFile = "mac_main_menu.json";
    static constexpr const char* kNavigationFile = "mac_main_menu_nav.json";
    static constexpr const char* kMenuPath = "/mac/config/mac_main_menu.json";
    static constexpr const char* kNavigationPath = "/mac/config/mac_main_menu_nav.json";

private:
    static std::optional<QJsonObject> parse(const QByteArray& bytes);
    static std::optional<QByteArray> fetchFromService(const QString& hostKey, const QString& path);
    QString filePath(const char* name) const;
    bool keepIfNewer(const char* name, const QByteArray& fetched, bool (*valid)(const QJsonObject&),
                     bool (*newer)(const QJsonObject&, const QJsonObject&));

    QString m_folder;
    Fetcher m_fetcher;
    mutable std::mutex m_mutex;
    QJsonObject m_menu;
    QJsonObject m_navigation;
};
