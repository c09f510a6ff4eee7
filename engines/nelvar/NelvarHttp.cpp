/*
 * Runs blocking HTTP GETs on one reused libcurl handle. Get and RangedGet each fill a Transfer on
 * the stack; perform configures the handle, runs it and turns the outcome into an HttpResult.
 * During the run libcurl calls back on the same thread: onHeader records the status and headers,
 * onBody uses that status to decide where the bytes go, and onProgress polls the abort flag.
 * HttpGlobalInit has to run before the first client, because the constructor already creates the
 * handle.
 */
#include "engines/nelvar/NelvarHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace nelvar {

// Either body or sink is set: body collects every byte, error pages included, while sink gets the
// bytes of a 2xx reply. The pointers borrow objects of the caller, which stays blocked in perform
// while they are in use.
struct CHttpClient::Transfer {
    const std::function<bool(const char*, size_t)>* sink = nullptr;
    std::string* body = nullptr;
    const std::atomic<bool>* abort = nullptr;
    std::map<std::string, std::string>* headers = nullptr;
    bool sinkRefused = false;
    uint64_t offset = 0;
    long bufferSize = CHttpClient::kReceiveBuffer;
    long status = 0;
    bool rangeIgnored = false;
};

namespace {

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CHttpClient::Transfer*>(user);
    const size_t n = size * count;
    if (t->body) {
        t->body->append(data, n);
        return n;
    }
    // Error pages and replies that ignore the range never reach the sink.
    if (t->status < 200 || t->status >= 300 || t->rangeIgnored) return n;
    if (!(*t->sink)(data, n)) {
        // Returning 0 makes libcurl stop with a write error; this flag lets perform report that as
        // an abort rather than a failed transfer.
        t->sinkRefused = true;
        return 0;
    }
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CHttpClient::Transfer*>(user);
    const size_t n = size * count;
    // libcurl hands over one header line per call without a terminating zero, so the copy goes by
    // length.
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or a 100) starts a new header set.
        t->headers->clear();
        const size_t sp = line.find(' ');
        // For "HTTP/1.1 206 Partial Content" parsing starts after the first space and stops at the
        // next, giving 206.
        t->status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
        // With offset 500 a 206 continues at byte 500, but a 200 starts again at byte 0 and would
        // corrupt what the sink has already stored. For offset 0 a 200 is the expected answer.
        t->rangeIgnored = t->sink && t->offset > 0 && t->status == 200;
        return n;
    }
    // The split is at the first colon, so a value that holds colons itself, such as an address,
    // stays whole. The blank line ending the headers has none and is skipped.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return n;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::string value = line.substr(colon + 1);
    const size_t b = value.find_first_not_of(" \t");
    // The line still carries its CR LF. For " text/html\r\n" b is 1 and e is 9, so 9 characters
    // are kept; a blank value finds no b and is stored empty.
    const size_t e = value.find_last_not_of(" \t\r\n");
    (*t->headers)[name] = b == std::string::npos ? std::string() : value.substr(b, e - b + 1);
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<CHttpClient::Transfer*>(user);
    // A non-zero return makes libcurl end the transfer, even while no data arrives.
    return t->abort && t->abort->load() ? 1 : 0;
}

}  // namespace

void HttpGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CHttpClient::CHttpClient() : m_curl(curl_easy_init()) {}

CHttpClient::~CHttpClient() { curl_easy_cleanup(static_cast<CURL*>(m_curl)); }

HttpResult CHttpClient::perform(const std::string& url, const std::vector<std::string>& headers, long timeoutMs,
                                Transfer& t, const char* range) {
    HttpResult result;
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        result.curlCode = CURLE_FAILED_INIT;
        result.error = "no curl handle";
        return result;
    }
    t.headers = &result.headers;
    // Clears the options of the previous request, such as its range or timeout, but keeps the open
    // connections for reuse.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Timeouts must not rely on signals, which do not work reliably when several threads run
    // transfers.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Only the configured scheme is spoken: no redirect may carry the request elsewhere.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // Zero or less sets no overall limit; the connect timeout and the stall rule below still
    // apply.
    if (timeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    // A stalled transfer ends rather than hanging the task: under 1 byte/s for 15 s.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 15L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, t.bufferSize);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // libcurl calls the progress function only when this is 0; without it the abort flag would go
    // unread.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (range) curl_easy_setopt(curl, CURLOPT_RANGE, range);
    curl_slist* list = nullptr;
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    // libcurl does not copy the list, so it may be freed only after the transfer. Without extra
    // headers it stays null, which is valid.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(list);
    result.status = t.status;
    // Checked before the curl code, because a stop also surfaces as a curl error. An aborted
    // result therefore keeps curlCode 0, and callers have to look at aborted or Ok().
    if (t.sinkRefused || (t.abort && t.abort->load())) {
        result.aborted = true;
    } else if (code != CURLE_OK) {
        result.curlCode = int(code);
        result.error = curl_easy_strerror(code);
    } else if (t.rangeIgnored) {
        // The transfer itself succeeded here, so the refusal needs a code of its own; otherwise
        // status 200 would make Ok() true although the sink got nothing.
        result.curlCode = int(CURLE_RANGE_ERROR);
        result.error = "the server ignored the range";
    }
    return result;
}

HttpResult CHttpClient::Get(const std::string& url, const std::vector<std::string>& headers, long timeoutMs,
                            const std::atomic<bool>* abort) {
    std::string body;
    Transfer t;
    t.body = &body;
    t.abort = abort;
    HttpResult result = perform(url, headers, timeoutMs, t, nullptr);
    // The body is moved over after a failure too, so it may be partial when Ok() is false.
    result.body = std::move(body);
    return result;
}

HttpResult CHttpClient::RangedGet(const std::string& url, const std::vector<std::string>& headers, uint64_t offset,
                                  const std::function<bool(const char*, size_t)>& sink,
                                  const std::atomic<bool>* abort, size_t receiveBuffer) {
    Transfer t;
    t.sink = &sink;
    t.abort = abort;
    t.offset = offset;
    t.bufferSize = long(receiveBuffer);
    // Offset 1048576 gives "1048576-", meaning from that byte to the end. The string has to live
    // until perform returns, since only its pointer is passed on.
    const std::string range = std::to_string(offset) + "-";
    // No overall timeout, as a long download may take any time; offset 0 sends no range at all.
    return perform(url, headers, 0, t, offset > 0 ? range.c_str() : nullptr);
}

std::string UrlOrigin(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return {};
    const size_t end = url.find_first_of("/?#", scheme + 3);
    std::string origin = url.substr(0, end);
    if (origin.size() == scheme + 3) return {};
    std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return origin;
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes. A space (0x20)
// becomes "%20": the high four bits pick the first digit and the low four the second.
std::string UrlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace nelvar
