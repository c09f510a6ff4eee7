#pragma once

// HTTP clients over libcurl. One CHttpClient keeps one connection handle, so
// the segments of a download reuse their connection; use it from one thread
// at a time. Abort flags are polled during transfers, so a stop ends a
// transfer within a fraction of a second.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace nelvar {

struct HttpResult {
    long status = 0;      // HTTP status; 0 when no reply arrived
    int curlCode = 0;     // CURLcode; 0 when the transfer itself succeeded
    bool aborted = false; // ended by the abort flag or by the data sink
    std::string error;    // curl's text for a failed transfer (never holds a header value)
    std::map<std::string, std::string> headers;  // lower-case names, last value wins
    std::string body;     // only for Get
    bool Ok() const { return curlCode == 0 && !aborted && status >= 200 && status < 300; }
};

// Once per process, before any client.
void HttpGlobalInit();

class CHttpClient {
public:
    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // A synchronous GET with extra request headers ("Name: value"); the reply's
    // body and headers come back whole.
    HttpResult Get(const std::string& url, const std::vector<std::string>& headers, long timeoutMs,
                   const std::atomic<bool>* abort = nullptr);

    // The most bytes one call of a sink is handed.
    static constexpr size_t kReceiveBuffer = 256 * 1024;

    // A GET of the bytes from `offset` on, handed to `sink` as they arrive (the
    // receive loop), at most `receiveBuffer` bytes a call; `sink` returning
    // false ends the transfer. A reply that ignores the range (200 for a
    // non-zero offset) is refused.
    HttpResult RangedGet(const std::string& url, const std::vector<std::string>& headers, uint64_t offset,
                         const std::function<bool(const char*, size_t)>& sink, const std::atomic<bool>* abort,
                         size_t receiveBuffer = kReceiveBuffer);

    struct Transfer;  // one request's receive state

private:
    HttpResult perform(const std::string& url, const std::vector<std::string>& headers, long timeoutMs,
                       Transfer& transfer, const char* range);
    void* m_curl = nullptr;
};

// "scheme://authority" of an address, lower-cased; empty when it has none.
std::string UrlOrigin(const std::string& url);
// Percent-encodes a query value.
std::string UrlEncode(const std::string& text);

}  // namespace nelvar
