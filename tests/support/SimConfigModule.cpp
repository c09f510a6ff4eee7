/*
 * Answers the configuration addresses from documents kept in memory, and the two menu addresses
 * from files on disk. A request is matched by path first, then by method, and only then is its
 * reply built. The setters replace a whole document under the same mutex the handler holds while
 * it reads them, so a change shows from the next request on and never half done. The default
 * documents are static functions, so a test can take one, alter it and set it.
 */
#include "tests/support/SimConfigModule.h"

#include <QFile>
#include <QUrl>

namespace {

const QByteArray kNotAllowedPage =
    "<html><head><title>405 Method Not Allowed</title></head><body><h1>405 Method Not Allowed</h1></body></html>";
const QByteArray kForbiddenPage =
    "<html><head><title>403 Forbidden</title></head><body><h1>403 Forbidden</h1></body></html>";

bool isGet(const SimRequest& r) { return r.method == "GET" || r.method == "HEAD"; }

bool onSite(const QString& host, const QStringList& sites) {
    for (const QString& site : sites) {
        if (host == site || host.endsWith("." + site)) return true;
    }
    return false;
}

}  // namespace

// The player configuration is left unset on purpose: its default needs the base address, which is
// known only when a request comes with its context.
SimConfigModule::SimConfigModule()
    : m_webPlayPolicy(defaultWebPlayPolicy()),
      m_downloadCloudItems(defaultDownloadCloudItems()),
      m_convertibleSites{"vidsite.example", "clipshare.example", "tubehub.example"} {}

QJsonObject SimConfigModule::defaultPlayerTips() {
    // The helper always writes "on" as true, so a tip that is off has to be spelt out as an
    // object, as the last one is.
    const auto tip = [](const char* text, int position, const char* button) {
        return QJsonObject{{"on", true}, {"text", text}, {"position", position}, {"button", button}};
    };
    return QJsonObject{
        {"continue_play", tip("上次观看到，正在为您续播", 5, "从头观看")},
        {"skip_ad", tip("会员已为您跳过广告", 0, "")},
        {"drag_subtitle", tip("字幕已加载", 0, "")},
        {"h264_changing_bitstream", tip("正在切换到，请稍候", 5, "")},
        {"h265_changing_bitstream", tip("正在切换到（省流量），请稍候", 5, "")},
        {"h264_changed_bitstream", tip("已切换到", 4, "")},
        {"h265_changed_bitstream", tip("已切换到（省流量）", 4, "")},
        {"begin_play_recommend", tip("即将为您播放推荐视频", 0, "")},
        {"test_see_begin", tip("可试看分钟，开通会员观看完整版", 3, "点此购买")},
        {"test_see_need_vodticket", tip("可试看分钟，用券观看完整版", 3, "用券观看")},
        {"test_see_have_vodticket", tip("可试看分钟，购买后观看完整版", 3, "立即购买")},
        {"test_see_one_episode", tip("本剧仅可试看一集", 0, "点此购买")},
        // Off: asking for it shows nothing.
        {"test_see_end", QJsonObject{{"on", false}, {"text", "试看已结束"}, {"position", 0}, {"button", "立即购买"}}},
    };
}

// Names repeat among the bitstreams: values 2 and 17 share one name and differ in type, H264
// against H265, so only "value" identifies an entry. With an empty baseUrl the picture addresses
// are bare paths such as "/img/loading-vip.png".
QJsonObject SimConfigModule::defaultPlayerConfigure(const QString& baseUrl) {
    return QJsonObject{
        {"version", "1.0.4"},
        {"hard_soft_decode", QJsonArray{QJsonObject{{"channel_id", "1001"}, {"veld", true}, {"hard_decode", true}}}},
        {"bitstreams", QJsonArray{QJsonObject{{"value", 1}, {"name", "流畅"}, {"type", "H264"}},
                                  QJsonObject{{"value", 2}, {"name", "高清"}, {"type", "H264"}},
                                  QJsonObject{{"value", 4}, {"name", "超清"}, {"type", "H264"}},
                                  QJsonObject{{"value", 17}, {"name", "高清"}, {"type", "H265"}},
                                  QJsonObject{{"value", 18}, {"name", "超清"}, {"type", "H265"}}}},
        {"player_error",
         QJsonObject{{"error_list", QJsonArray{QJsonObject{{"krel_errorcode", 1001},
                                                          {"server_errorcode", ""},
                                                          {"error_message", "网络连接失败，请检查网络后重试"},
                                                          {"try_again", true},
                                                          {"login", false},
                                                          {"buy_vip", false}}}},
                     {"default", QJsonObject{{"error_message", "播放出错了，请稍后重试"}}}}},
        {"player_tips", defaultPlayerTips()},
        {"loading_image", QJsonObject{{"default", baseUrl + "/img/loading-default.png"},
                                      {"vip", baseUrl + "/img/loading-vip.png"},
                                      {"zizhiju", baseUrl + "/img/loading-zizhiju.png"},
                                      {"dubo", baseUrl + "/img/loading-dubo.png"}}},
    };
}

// The white list is one comma-separated string, apart from the list of convertible sites that
// conversion() checks; changing either leaves the other as it was.
QJsonObject SimConfigModule::defaultWebPlayPolicy() {
    return QJsonObject{{"version", "1.0.0"},
                       {"url2swf", 0},
                       // The simulator itself is listed: its conversions point at its own clips.
                       {"website_white_list", "vidsite.example,clipshare.example,tubehub.example,127.0.0.1"}};
}

// Gives only the array; handle() wraps it in the object with "items".
QJsonArray SimConfigModule::defaultDownloadCloudItems() {
    return QJsonArray{QJsonObject{
        {"kvs", QJsonObject{{"channelid", "1001"}, {"appverstart", "4.0.0"}, {"appverend", "4.9.9"}, {"switch", 0}}}}};
}

// Once set, the document is served as given, even when empty, and the default is not used again.
// No base address is filled in, so its picture addresses must be complete already.
void SimConfigModule::setPlayerConfigure(const QJsonObject& document) {
    std::lock_guard lock(m_mutex);
    m_playerConfigure = document;
}

void SimConfigModule::setWebPlayPolicy(const QJsonObject& policy) {
    std::lock_guard lock(m_mutex);
    m_webPlayPolicy = policy;
}

void SimConfigModule::setDownloadCloudItems(const QJsonArray& items) {
    std::lock_guard lock(m_mutex);
    m_downloadCloudItems = items;
}

// Replaces the whole list, so the sites set by the constructor must be repeated to be kept. An
// empty list makes every page answer code 1.
void SimConfigModule::setConvertibleSites(const QStringList& sites) {
    std::lock_guard lock(m_mutex);
    m_convertibleSites = sites;
}

std::optional<SimReply> SimConfigModule::handle(const SimRequest& r, const SimContext& context) {
    const bool menu = r.path == kMainMenuPath || r.path == kMainMenuNavigationPath;
    const bool known = menu || r.path == kPlayerConfigurePath || r.path == kWebPlayPolicyPath ||
                       r.path == kDownloadCloudPath || r.path == kConversionPath;
    // Tested before the method, so a POST to a foreign path is left unanswered here rather than
    // refused with 405.
    if (!known) return std::nullopt;
    if (!isGet(r)) return SimReply::text(kNotAllowedPage, 405);
    if (menu) {
        // The slash is kept by mid(), so "/mac/config/mac_main_menu.json" opens
        // "/mac_main_menu.json" below the build directory, whose macro must be a string literal.
        // The path can only be one of the two menu constants here. The file is read anew for each
        // request.
        QFile shipped(QStringLiteral(MC_RESOURCES_BUILD_DIR) + r.path.mid(r.path.lastIndexOf('/')));
        if (!shipped.open(QIODevice::ReadOnly)) return SimReply::text("Not Found", 404, "text/plain");
        return SimReply::text(shipped.readAll(), 200, "application/json; charset=utf-8");
    }

    // Taken only now, as the menu files need no shared state; it is held to the end, through
    // conversion() too.
    std::lock_guard lock(m_mutex);
    if (r.path == kPlayerConfigurePath) {
        // The default is built for each request, so its picture addresses follow the base address
        // of that request.
        return SimReply::json(m_playerConfigure ? *m_playerConfigure : defaultPlayerConfigure(context.baseUrl));
    }
    if (r.path == kWebPlayPolicyPath) return SimReply::json(m_webPlayPolicy);
    if (r.path == kDownloadCloudPath) {
        // The resource service answers only clients that name their source key.
        if (r.params.value("src").isEmpty()) return SimReply::text(kForbiddenPage, 403);
        return SimReply::json(QJsonObject{{"items", m_downloadCloudItems}});
    }
    // Whatever known path is left ends here, so a path added to "known" needs its own branch above
    // or it would be answered as a conversion.
    return conversion(r, context);
}

// Called with the mutex held, which is not recursive, so locking it again here would hang. The
// outcome is in "code": 2 for another "act", 1 for a page that does not convert, 0 with an
// address.
SimReply SimConfigModule::conversion(const SimRequest& r, const SimContext& context) const {
    if (r.params.value("act") != "GetSwfByUrl") return SimReply::json(QJsonObject{{"code", 2}, {"url", ""}});
    const QUrl page(r.params.value("url"), QUrl::StrictMode);
    if (!page.isValid() || page.host().isEmpty() || !onSite(page.host().toLower(), m_convertibleSites)) {
        return SimReply::json(QJsonObject{{"code", 1}, {"url", ""}});
    }
    // Every convertible page yields the same clip, so the reply tells nothing about which page was
    // asked for.
    return SimReply::json(QJsonObject{{"code", 0}, {"url", context.baseUrl + "/clips/clip-a-2.mp4"}});
}

// Hands the module out as its base type; code that needs the setters has to hold a SimConfigModule
// itself.
std::unique_ptr<SimModule> makeSimConfigModule() { return std::make_unique<SimConfigModule>(); }
