#pragma once

#include "tests/support/SimModule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <mutex>
#include <optional>

// The configuration endpoints: the player cloud configuration, the
// web-play policy and the main menu's files on the static-file host, the download cloud setting on the
// resource service and the page conversion. Tests change the documents
// served through the setters, and failures through ServiceSimulator::setReply.
class SimConfigModule : public SimModule {
public:
    static constexpr const char* kPlayerConfigurePath = "/ext/common/mac/global_player_configure.json";
    static constexpr const char* kWebPlayPolicyPath = "/ext/common/mac/url2swf.json";
    static constexpr const char* kDownloadCloudPath = "/mixin/resources/205249812";
    static constexpr const char* kConversionPath = "/PortOpen.php";
    // The main window's menu files, as shipped (the resource and static-file hosts).
    static constexpr const char* kMainMenuPath = "/mac/config/mac_main_menu.json";
    static constexpr const char* kMainMenuNavigationPath = "/mac/config/mac_main_menu_nav.json";

    SimConfigModule();

    const char* name() const override { return "config"; }
    std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) override;

    void setPlayerConfigure(const QJsonObject& document);
    void setWebPlayPolicy(const QJsonObject& policy);
    // The "items" of the download cloud reply.
    void setDownloadCloudItems(const QJsonArray& items);
    // Sites (host or a sub-domain) whose pages convert; the others answer a code of 1.
    void setConvertibleSites(const QStringList& sites);

    // Picture addresses point at `baseUrl`.
    static QJsonObject defaultPlayerConfigure(const QString& baseUrl = QString());
    // Every tip key the player asks for, "test_see_end" off.
    static QJsonObject defaultPlayerTips();
    static QJsonObject defaultWebPlayPolicy();
    static QJsonArray defaultDownloadCloudItems();

private:
    SimReply conversion(const SimRequest& request, const SimContext& context) const;

    mutable std::mutex m_mutex;
    std::optional<QJsonObject> m_playerConfigure;  // the default when unset
    QJsonObject m_webPlayPolicy;
    QJsonArray m_downloadCloudItems;
    QStringList m_convertibleSites;
};
