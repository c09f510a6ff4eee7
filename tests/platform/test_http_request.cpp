// The request kinds: what each one puts on the wire.
#include "platform/HttpClient.h"

#include <gtest/gtest.h>

namespace {

// The query holds an escaped space, so a request kind that decoded or re-encoded the address would
// show up in the toEncoded() check below.
const QUrl kUrl("http://127.0.0.1:8080/a/b?src=k%20y");
const QByteArray kForm = "application/x-www-form-urlencoded";
const QByteArray kServiceForm = "application/x-www-form-urlencoded charset=utf-8";

// One row pairs a request, already built by its factory function, with the fields it must carry.
// The checks are EXPECTs, so one wrong field does not hide the others in the same row.
struct Case {
    const char* label;
    HttpRequest request;
    QByteArray method;
    HttpHeaders headers;
    QByteArray body;
    int timeoutMs;
    bool ignoreCache;
};

TEST(HttpRequestKinds, MethodUrlHeadersBodyAndFlags) {
    // The multipart row uses these bytes twice: as the body, and for the expected Content-Length,
    // which is the size of the finished body. The boundary given here must equal the one passed to
    // multipartPost, because the header announces it to the receiver.
    const QByteArray parts = HttpClient::multipartBody({{"uid", "", "", "42"}}, "XyZ42");
    // Rows that pass no time-out expect 60000. An uncached get differs from a plain one in the
    // flag alone, while a configuration get also carries two no-cache headers, placed after the
    // header its caller supplies.
    const Case cases[] = {
        {"get", HttpRequest::get(kUrl), "GET", {}, {}, 60000, false},
        {"get with time-out", HttpRequest::get(kUrl, 10000), "GET", {}, {}, 10000, false},
        {"uncached get", HttpRequest::uncachedGet(kUrl, 30000), "GET", {}, {}, 30000, true},
        {"configuration get", HttpRequest::configurationGet(kUrl), "GET",
         {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}}, {}, 60000, true},
        {"configuration get with a media type first",
         HttpRequest::configurationGet(kUrl, {{"Content-Type", HttpRequest::kServiceFormContentType}}), "GET",
         {{"Content-Type", kServiceForm}, {"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}}, {}, 60000, true},
        {"service form get", HttpRequest::serviceFormGet(kUrl, 1000), "GET", {{"Content-Type", kServiceForm}}, {},
         1000, false},
        {"form post", HttpRequest::formPost(kUrl, "a=1&b=%20", 20000), "POST", {{"Content-Type", kForm}},
         "a=1&b=%20", 20000, false},
        {"service form post without body", HttpRequest::serviceFormPost(kUrl), "POST",
         {{"Content-Type", kServiceForm}}, {}, 60000, false},
        {"service form post", HttpRequest::serviceFormPost(kUrl, "cmd=1", 3000), "POST",
         {{"Content-Type", kServiceForm}}, "cmd=1", 3000, false},
        {"multipart post", HttpRequest::multipartPost(kUrl, "XyZ42", parts, 100000), "POST",
         {{"Content-Type", "multipart/form-data; boundary=XyZ42"},
          {"Content-Length", QByteArray::number(parts.size())}},
         parts, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.request.method, c.method);
        EXPECT_EQ(c.request.url, kUrl);
        // Equality of QUrl compares parsed addresses; this compares the encoded bytes, where the
        // space must still be %20.
        EXPECT_EQ(c.request.url.toEncoded(), kUrl.toEncoded());
        EXPECT_EQ(c.request.headers, c.headers);
        EXPECT_EQ(c.request.body, c.body);
        EXPECT_EQ(c.request.timeoutMs, c.timeoutMs);
        EXPECT_EQ(c.request.ignoreCache, c.ignoreCache);
        // No kind turns the shared cookie store off; the callers that must, do.
        EXPECT_TRUE(c.request.sendCookies);
    }
}

}  // namespace
