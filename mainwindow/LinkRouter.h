#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class KWLog;

// Where a link that leaves the local pages goes: a video page of the service
// becomes a play dictionary for the player; a page of a white-listed site opens
// in the in-app browser, converted to a direct player address when the
// conversion service gives one; any other web page opens in the system
// browser; every other scheme is refused. Main thread.
class LinkRouter : public QObject {
    Q_OBJECT
public:
    enum class Route { Play, InAppBrowser, SystemBrowser, Refused };

    struct Decision {
        Route route = Route::Refused;
        QVariantMap playDictionary;  // Route::Play only
    };

    // `serviceHosts`: the hosts whose pages are the service's own; the
    // configured "www" host when empty.
    explicit LinkRouter(QStringList serviceHosts = {}, QObject* parent = nullptr);

    Decision classify(const QUrl& url) const;
    // Acts on the decision; false for a refused link.
    bool handle(const QUrl& url);
    // A link clicked in the in-app browser: white-listed pages stay there
    // (false: the browser follows it); the rest is handled as anywhere else
    // and the browser does not follow it (true).
    bool handleFromBrowser(const QUrl& url);

    // The service video page's play dictionary, or nothing when `url` is not
    // one (or carries a malformed id).
    std::optional<QVariantMap> playDictionary(const QUrl& url) const;
    // The "siteId" of the address's query.
    static QString siteId(const QUrl& url);
    // The play source of a page of another site opened from the main window.
    static constexpr const char* kPlaySource = "2";

    using PlayTarget = std::function<void(const QVariantMap& dictionary)>;
    // The page and, when the conversion gave one, the player address to load.
    using BrowserTarget = std::function<void(const QUrl& page, const QString& playerAddress)>;
    using SystemOpener = std::function<bool(const QUrl& url)>;
    // Blocks its thread: runs on a worker.
    using Converter = std::function<std::optional<QString>(const QString& pageAddress)>;

    void setPlayTarget(PlayTarget target) { m_play = std::move(target); }
    void setBrowserTarget(BrowserTarget target) { m_browser = std::move(target); }
    // QDesktopServices::openUrl unless replaced.
    void setSystemOpener(SystemOpener opener) { m_system = std::move(opener); }
    // Utils::converURL2SWF unless replaced.
    void setConverter(Converter converter) { m_converter = std::move(converter); }
    void setUsageLog(KWLog* log) { m_log = log; }

Q_SIGNALS:
    // A white-listed page was handed to the in-app browser (after its conversion).
    void browserPageOpened(const QUrl& page, const QString& playerAddress);

private:
    void openInBrowser(const QUrl& page);

    QStringList m_serviceHosts;
    PlayTarget m_play;
    BrowserTarget m_browser;
    SystemOpener m_system;
    Converter m_converter;
    KWLog* m_log = nullptr;
    quint64 m_conversions = 0;
};
