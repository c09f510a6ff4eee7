#pragma once

// The services a download task talks to, each a synchronous GET on the
// calling (pool) thread; hosts from the kernel settings. Replies are the
// service envelope {"code": "A00000", "data": {...}}.
//   video-play  {vexoPlay}/vexo/play?albumid&tvid&vid&uid&<client>
//               data {"total", "segments": [{"url", "size", "md5"}]}
//   key         {vexoKey}/vexo/key?tvid&vid&uid&<client>, the member token in
//               "X-Vexo-Token"; data {"key"}, sent with each segment request
//               as "X-Vexo-Key"
//   token       {vexoToken}/vexo/token?uid&passport_id, the passport cookie as
//               "Cookie: P00001=..."; data {"token"}
//   policy      {vexoPolicy}/vexo/policy?level&<client>; data {"limit"} in KB/s
//   statistics  {stats}/vexo/stats?t=start|end&tvid&vid&uid&code&<client>[&info]

#include "engines/nelvar/NelvarHttp.h"
#include "engines/nelvar/NelvarSettings.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct VELDSegment {
    std::string url;
    uint64_t size = 0;
    std::string md5;
};

struct VELDPlan {
    uint64_t total = 0;
    std::vector<VELDSegment> segments;
};

struct VELDTaskParams {
    std::string albumid, tvid, vid, filePath, userUuid, passportId, passportCookie, kwpid;
    bool vip = false;
};

class CVELDServices {
public:
    // `statDomain`: the environment's statistics host, empty for the configured one.
    CVELDServices(const nelvar::CSettings& settings, const std::string& statDomain);

    // 0 or a VELDErrorCode.
    int Plan(nelvar::CHttpClient& http, const VELDTaskParams& task, VELDPlan& out, const std::atomic<bool>* abort) const;
    int Key(nelvar::CHttpClient& http, const VELDTaskParams& task, const std::string& token, std::string& key,
            const std::atomic<bool>* abort) const;
    // False when the service refuses the cookie (not a member) or cannot be reached.
    bool Token(nelvar::CHttpClient& http, const VELDTaskParams& task, std::string& token,
               const std::atomic<bool>* abort) const;
    // The level's limit in bytes per second; `fallback` when the policy service does not answer.
    uint64_t LevelLimit(nelvar::CHttpClient& http, int level, uint64_t fallback, const std::atomic<bool>* abort) const;
    void Stats(nelvar::CHttpClient& http, const VELDTaskParams& task, const char* event, int code,
               const std::string& info, const std::atomic<bool>* abort = nullptr) const;

    // Whether an address lies on the configured data host, the only one given the key.
    bool IsDataAddress(const std::string& url) const;

private:
    std::string query(const VELDTaskParams& task) const;

    nelvar::CSettings m_settings;
    std::string m_statsBase;
};
