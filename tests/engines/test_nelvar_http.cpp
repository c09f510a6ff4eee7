// The kernel's HTTP clients against the simulator on 127.0.0.1.
#include "engines/nelvar/NelvarHttp.h"
#include "engines/nelvar/NelvarSettings.h"
#include "tests/support/ServiceSimulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray clipBytes(const ServiceSimulator& sim) {
    QFile f(QDir(sim.clipsDir()).filePath("clip-a-1.mp4"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(NelvarHttp, OriginsOfAddresses) {
    struct Case {
        const char* url;
        const char* origin;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/vexo/seg/1", "http://127.0.0.1:8080"},
        {"HTTPS://Dl.Key.Example/vexo/key?x=1", "https://dl.key.example"},
        {"http://host?q", "http://host"},
        {"http://127.0.0.1:8080@elsewhere/x", "http://127.0.0.1:8080@elsewhere"},
        {"no scheme at all", ""},
        {"http://", ""},
        {"://host/x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(nelvar::UrlOrigin(c.url), c.origin) << c.url;
}

TEST(NelvarSettings, HostsForTheCookieAreHttpsWhateverTheHostsFileSays) {
    struct Case {
        const char* base;
        const char* secure;
    };
    const Case cases[] = {
        {"http://dl.token.example.test", "https://dl.token.example.test"},
        {"HTTP://dl.token.example.test:80", "https://dl.token.example.test"},
        {"http://dl.token.example.test:8080/base", "https://dl.token.example.test:8080/base"},
        {"http://user@10.0.0.7:81", "https://user@10.0.0.7:81"},
        {"http://[2001:db8::1]:80", "https://[2001:db8::1]"},
        {"https://dl.token.example.test", "https://dl.token.example.test"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://LocalHost:9", "http://LocalHost:9"},
        {"http://[::1]:9", "http://[::1]:9"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(nelvar::CSettings::Secured(c.base), c.secure) << c.base;

    QTemporaryDir dir;
    const QString path = dir.filePath("hosts.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"hosts": {"vexoToken": "http://dl.token.example.test", "vexoKey": ["not", "a", "text"]}})");
    file.close();
    nelvar::CSettings settings;
    settings.Load(path.toStdString());
    EXPECT_EQ(settings.Host("vexoToken"), "http://dl.token.example.test");
    EXPECT_EQ(settings.SecureHost("vexoToken"), "https://dl.token.example.test");
    EXPECT_EQ(settings.Host("vexoKey"), "https://dl.key.ravlo.com");
}

TEST(NelvarHttp, RangedGetHandsOverTheBytesFromTheOffset) {
    ServiceSimulator sim;
    ASSERT_TRUE(sim.start());
    nelvar::HttpGlobalInit();
    const QByteArray bytes = clipBytes(sim);
    ASSERT_GT(bytes.size(), 10000);
    const std::string url = (sim.baseUrl() + "/clips/clip-a-1.mp4").toStdString();
    nelvar::CHttpClient http;
    for (uint64_t offset : {uint64_t(0), uint64_t(1), uint64_t(9999)}) {
        std::string got;
        const auto r = http.RangedGet(url, {"X-Test: ranged"}, offset,
                                      [&](const char* d, size_t n) {
                                          got.append(d, n);
                                          return true;
                                      },
                                      nullptr);
        EXPECT_TRUE(r.Ok()) << offset << " " << r.error;
        EXPECT_EQ(r.status, offset ? 206 : 200);
        EXPECT_EQ(QByteArray::fromStdString(got), bytes.mid(qsizetype(offset))) << offset;
    }
    EXPECT_EQ(sim.requests().back().headers.value("x-test"), "ranged");
    EXPECT_EQ(sim.requests().back().headers.value("range"), "bytes=9999-");
}

TEST(NelvarHttp, TransfersEndOnRequestAndErrorsKeepTheSinkDry) {
    ServiceSimulator sim;
    ASSERT_TRUE(sim.start());
    nelvar::HttpGlobalInit();
    const std::string url = (sim.baseUrl() + "/clips/clip-a-1.mp4").toStdString();
    nelvar::CHttpClient http;

    // The sink refuses more.
    size_t chunks = 0;
    auto r = http.RangedGet(url, {}, 0, [&](const char*, size_t) { return ++chunks < 1; }, nullptr);
    EXPECT_TRUE(r.aborted);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(chunks, 1u);

    // An abort flag set before the start.
    std::atomic<bool> abort{true};
    size_t bytes = 0;
    r = http.RangedGet(url, {}, 0, [&](const char*, size_t n) { return (bytes += n), true; }, &abort);
    EXPECT_TRUE(r.aborted);

    // An error page is not data.
    bytes = 0;
    r = http.RangedGet((sim.baseUrl() + "/clips/missing.mp4").toStdString(), {}, 0,
                       [&](const char*, size_t n) { return (bytes += n), true; }, nullptr);
    EXPECT_EQ(r.status, 404);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(bytes, 0u);

    // A refused connection.
    ServiceSimulator stopped;
    ASSERT_TRUE(stopped.start());
    const std::string gone = (stopped.baseUrl() + "/clips/clip-a-1.mp4").toStdString();
    stopped.stop();
    r = http.Get(gone, {}, 2000);
    EXPECT_NE(r.curlCode, 0);
    EXPECT_EQ(r.status, 0);
}

TEST(NelvarHttp, GetReturnsBodyAndLowerCasedHeaders) {
    ServiceSimulator sim;
    ASSERT_TRUE(sim.start());
    nelvar::HttpGlobalInit();
    SimReply reply = SimReply::text("{\"code\":\"A00000\"}", 200, "application/json");
    reply.headers.insert("X-Reply-Mark", "seen");
    sim.setReply("GET", "/probe", reply);
    nelvar::CHttpClient http;
    const auto r = http.Get((sim.baseUrl() + "/probe").toStdString(), {"Cookie: P00001=abc"}, 2000);
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(r.body, "{\"code\":\"A00000\"}");
    EXPECT_EQ(r.headers.at("x-reply-mark"), "seen");
    EXPECT_EQ(r.headers.at("content-type"), "application/json");
    EXPECT_EQ(sim.requests().back().headers.value("cookie"), "P00001=abc");
}
