/*
 * Builds the request addresses for a download run's service calls, sends them as blocking GETs
 * over the caller's HTTP client, and checks the replies before the run uses them. Plan, Key, Token
 * and LevelLimit pass their replies through envelopeData, so they share one test of success; Stats
 * looks only at the HTTP result. CVELDHttpDownload asks for the plan first, then a member token
 * where one applies, then the key that goes with that token, then the speed limit. The methods are
 * const and keep nothing between calls, so results travel through the output arguments and return
 * values.
 */
#include "downloadmodule/CVELDServices.h"

#include "downloadmodule/IVELDDownloader.h"
#include "engines/nelvar/NelvarHash.h"
#include "engines/nelvar/NelvarLog.h"
#include "platform/Numbers.h"

#include <json/json.h>

#include <sstream>

using nelvar::CHttpClient;
using nelvar::HttpResult;
using nelvar::UrlEncode;

namespace {

constexpr long kServiceTimeoutMs = 10000;
// Shorter than the other timeout because Run sends the start event before it asks for the plan, so
// a silent statistics host holds up the download for this long.
constexpr long kStatsTimeoutMs = 2000;
const char kModule[] = "vexo";

// The "data" object of a successful envelope; null otherwise. `code` gets the envelope's code.
Json::Value envelopeData(const HttpResult& r, std::string& code) {
    // Stays empty when the request failed or the body could not be read; Plan uses that to tell an
    // unreadable reply from a refusal that carries a code.
    code.clear();
    if (!r.Ok()) return Json::Value();
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(r.body);
    if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) return Json::Value();
    if (root["code"].isString()) code = root["code"].asString();
    if (code != "A00000" || !root["data"].isObject()) return Json::Value();
    return root["data"];
}

// A secret goes into a request header only if it cannot end the header.
bool headerSafe(const std::string& value) {
    // Carriage return and line feed fall below 0x20. The unsigned type matters: with a signed
    // char, bytes from 0x80 up would be negative and be refused too.
    for (unsigned char ch : value) {
        if (ch < 0x20 || ch == 0x7f) return false;
    }
    return !value.empty();
}

}  // namespace

CVELDServices::CVELDServices(const nelvar::CSettings& settings, const std::string& statDomain)
    : m_settings(settings) {
    const std::string configured = settings.Host("vexoStats");
    if (statDomain.empty()) {
        m_statsBase = configured;
    } else {
        // The domain keeps the configured scheme.
        const size_t scheme = configured.find("://");
        m_statsBase = (scheme == std::string::npos ? std::string("http") : configured.substr(0, scheme)) + "://" +
                      statDomain;
    }
}

// Has no leading separator, so callers put their own "?" or "&" before it.
std::string CVELDServices::query(const VELDTaskParams& task) const {
    return "tvid=" + UrlEncode(task.tvid) + "&vid=" + UrlEncode(task.vid) + "&uid=" + UrlEncode(task.userUuid) +
           "&" + m_settings.ClientQuery();
}

int CVELDServices::Plan(CHttpClient& http, const VELDTaskParams& task, VELDPlan& out,
                        const std::atomic<bool>* abort) const {
    const std::string url =
        m_settings.Host("vexoPlay") + "/vexo/play?albumid=" + UrlEncode(task.albumid) + "&" + query(task);
    const HttpResult r = http.Get(url, {}, kServiceTimeoutMs, abort);
    std::string code;
    const Json::Value data = envelopeData(r, code);
    if (data.isNull()) {
        NV_LOG(Warning, kModule, "video-play failed for tvid %s: status %ld, code \"%s\" %s", task.tvid.c_str(),
               r.status, code.c_str(), r.error.c_str());
        // A reply that arrived without a readable code is final, while a failed request or a reply
        // with a code gives VELD_ERR_PLAY_SERVICE, the one result download() tries again.
        return code.empty() && r.Ok() ? VELD_ERR_SERVICE_REPLY : VELD_ERR_PLAY_SERVICE;
    }
    // Filled locally and moved out at the end, so a rejected reply leaves the caller's plan as it
    // was.
    VELDPlan plan;
    if (!data["total"].isUInt64() || !data["segments"].isArray() || data["segments"].empty()) {
        return VELD_ERR_SERVICE_REPLY;
    }
    plan.total = data["total"].asUInt64();
    uint64_t sum = 0;
    for (const Json::Value& s : data["segments"]) {
        if (!s.isObject() || !s["url"].isString() || !s["size"].isUInt64() || !s["md5"].isString()) {
            return VELD_ERR_SERVICE_REPLY;
        }
        // The text Md5Text returns is kept rather than the raw reply, since later checks compare
        // it as a plain string.
        const std::optional<std::string> md5 = nelvar::Md5Text(s["md5"].asString());
        if (!md5) return VELD_ERR_SERVICE_REPLY;
        VELDSegment seg{s["url"].asString(), s["size"].asUInt64(), *md5};
        // Sizes that wrap past 2^64 could add up to any total.
        const std::optional<uint64_t> next = Numbers::sum(sum, seg.size);
        if (seg.size == 0 || !next) return VELD_ERR_SERVICE_REPLY;
        sum = *next;
        plan.segments.push_back(std::move(seg));
    }
    // Segments of 600 and 400 bytes pass only with a total of 1000; the run later reports the
    // total as its final position.
    if (sum != plan.total) return VELD_ERR_SERVICE_REPLY;
    out = std::move(plan);
    return VELD_OK;
}

int CVELDServices::Key(CHttpClient& http, const VELDTaskParams& task, const std::string& token, std::string& key,
                       const std::atomic<bool>* abort) const {
    std::vector<std::string> headers;
    if (!token.empty()) headers.push_back("X-Vexo-Token: " + token);
    // A member's token, got with the cookie, goes over https only.
    const std::string host = token.empty() ? m_settings.Host("vexoKey") : m_settings.SecureHost("vexoKey");
    const HttpResult r = http.Get(host + "/vexo/key?" + query(task), headers,
                                  kServiceTimeoutMs, abort);
    std::string code;
    const Json::Value data = envelopeData(r, code);
    if (data.isNull() || !data["key"].isString() || !headerSafe(data["key"].asString())) {
        NV_LOG(Warning, kModule, "no key for tvid %s: status %ld, code \"%s\" %s", task.tvid.c_str(), r.status,
               code.c_str(), r.error.c_str());
        // Unlike in Plan, a reply that arrived but holds no usable key counts as a refusal,
        // whatever its code.
        return code.empty() && !r.Ok() ? VELD_ERR_PLAY_SERVICE : VELD_ERR_KEY_REFUSED;
    }
    key = data["key"].asString();
    return VELD_OK;
}

bool CVELDServices::Token(CHttpClient& http, const VELDTaskParams& task, std::string& token,
                          const std::atomic<bool>* abort) const {
    if (!headerSafe(task.passportCookie)) return false;
    // The cookie goes over https only, whatever the hosts file says.
    const std::string url = m_settings.SecureHost("vexoToken") + "/vexo/token?uid=" + UrlEncode(task.userUuid) +
                            "&passport_id=" + UrlEncode(task.passportId);
    const HttpResult r = http.Get(url, {"Cookie: P00001=" + task.passportCookie}, kServiceTimeoutMs, abort);
    std::string code;
    const Json::Value data = envelopeData(r, code);
    if (data.isNull() || !data["token"].isString() || !headerSafe(data["token"].asString())) {
        NV_LOG(Info, kModule, "no member token for tvid %s: status %ld, code \"%s\"", task.tvid.c_str(), r.status,
               code.c_str());
        return false;
    }
    token = data["token"].asString();
    return true;
}

uint64_t CVELDServices::LevelLimit(CHttpClient& http, int level, uint64_t fallback,
                                   const std::atomic<bool>* abort) const {
    const HttpResult r = http.Get(m_settings.Host("vexoPolicy") + "/vexo/policy?level=" + std::to_string(level) +
                                      "&" + m_settings.ClientQuery(),
                                  {}, kServiceTimeoutMs, abort);
    std::string code;
    const Json::Value data = envelopeData(r, code);
    // Zero takes the fallback because effectiveLimit reads a limit of 0 as unlimited.
    if (data.isNull() || !data["limit"].isUInt64() || data["limit"].asUInt64() == 0) return fallback;
    // A limit of 300 becomes 307200 bytes per second; a product too large for 64 bits gives the
    // fallback.
    return Numbers::product<uint64_t>(data["limit"].asUInt64(), 1024).value_or(fallback);
}

void CVELDServices::Stats(CHttpClient& http, const VELDTaskParams& task, const char* event, int code,
                          const std::string& info, const std::atomic<bool>* abort) const {
    // The event goes in unescaped, so it has to be a plain word such as "start" or "end".
    std::string url = m_statsBase + "/vexo/stats?t=" + event + "&" + query(task) + "&code=" + std::to_string(code);
    if (!info.empty()) url += "&info=" + UrlEncode(info);
    const HttpResult r = http.Get(url, {}, kStatsTimeoutMs, abort);
    if (!r.Ok()) NV_LOG(Debug, kModule, "statistics not sent: status %ld %s", r.status, r.error.c_str());
}

bool CVELDServices::IsDataAddress(const std::string& url) const {
    const std::string origin = nelvar::UrlOrigin(url);
    // Without the empty check, two addresses that both lack an origin would compare equal.
    return !origin.empty() && origin == nelvar::UrlOrigin(m_settings.Host("vexoData"));
}
