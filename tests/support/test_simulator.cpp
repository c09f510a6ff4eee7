/*
 * Checks a local HTTP simulator from the outside. The fixture starts it and points an httplib
 * client at its port; the tests then send requests and compare the answers, mostly with values
 * read from the simulator's own catalogue and files. The simulator remembers requests, replies set
 * by a test and purchases, so the order of calls inside a test matters. GoogleTest builds a new
 * fixture, and with it a new simulator object, for each test.
 */
#include "tests/support/Catalogue.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/SimDownloadModule.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

// Readable failure messages for Qt texts.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Cuts off a required script prefix and parses the rest. With the prefix `var ipadUrl=`, the body
// `var ipadUrl={"code":"A00000"}` is read as `{"code":"A00000"}`. A missing prefix, broken JSON or
// a top-level array gives an empty object, so a lookup in the result finds nothing instead of
// failing.
QJsonObject parseObject(const std::string& body, const QByteArray& prefix = QByteArray()) {
    QByteArray b = QByteArray::fromStdString(body);
    if (!prefix.isEmpty()) {
        if (!b.startsWith(prefix)) return {};
        b = b.mid(prefix.size());
    }
    return QJsonDocument::fromJson(b).object();
}

// Starts the query string itself, so `path` must not hold a question mark yet.
std::string src(const char* path) { return std::string(path) + "?src=8f1a7c3e92d04b6a5e17c0d9b3a46f21"; }

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, which would
        // otherwise use a client that was never made.
        ASSERT_TRUE(sim.start());
        ASSERT_GT(sim.port(), 0);
        // The port is read from the running simulator, which is why the client is made here and
        // held by pointer.
        client = std::make_unique<httplib::Client>("127.0.0.1", sim.port());
        client->set_read_timeout(5, 0);
    }

    // Tests count on fixed places in the catalogue: album 0 is expected to have category 2 and
    // album 1 category 4. An index past the end gives an empty object.
    QJsonObject albumAt(int i) const { return sim.catalogue().value("albums").toArray().at(i).toObject(); }
    // Finds the first album of category 6, the dated show, or gives an empty object if there is
    // none.
    QJsonObject variety() const {
        for (const QJsonValue& a : sim.catalogue().value("albums").toArray()) {
            if (a.toObject().value("categoryId").toInt() == 6) return a.toObject();
        }
        return {};
    }
    static QJsonObject firstEpisode(const QJsonObject& album) {
        return album.value("episodes").toArray().at(0).toObject();
    }
    // Ids such as tvId are JSON numbers; this gives them the catalogue's own text form, so they
    // can be joined into paths and compared as strings.
    static std::string id(const QJsonValue& v) { return Catalogue::idText(v).toStdString(); }

    ServiceSimulator sim;
    std::unique_ptr<httplib::Client> client;
};

// Walks the whole catalogue and checks each episode down to the clip files on disk, since the
// other tests build their requests from these entries.
TEST_F(SimulatorTest, CatalogueHoldsAlbumsAndADatedShowWithExistingClips) {
    const QJsonArray albums = sim.catalogue().value("albums").toArray();
    int numbered = 0;
    const QRegularExpression hex32("^[0-9a-f]{32}$");
    for (const QJsonValue& av : albums) {
        const QJsonObject a = av.toObject();
        const QJsonArray episodes = a.value("episodes").toArray();
        if (a.value("videoType").toInt() == 1) {
            ++numbered;
            // Category 1 may hold a single episode while the other numbered albums need three, so
            // a category 1 album passes with 1 to 6 episodes and a category 4 album with 3 to 6.
            const int expected = a.value("categoryId").toInt() == 1 ? 1 : 3;
            EXPECT_GE(episodes.size(), expected);
            EXPECT_LE(episodes.size(), 6);
        } else {
            EXPECT_EQ(a.value("categoryId").toInt(), 6);
            EXPECT_FALSE(a.value("sourceId").toString().isEmpty());
            EXPECT_GE(episodes.size(), 25);
        }
        for (const QJsonValue& ev : episodes) {
            const QJsonObject e = ev.toObject();
            EXPECT_TRUE(e.value("tvId").isDouble());
            EXPECT_TRUE(hex32.match(e.value("vid").toString()).hasMatch());
            EXPECT_TRUE(e.value("pic").toString().startsWith(sim.baseUrl() + "/img/"));
            for (int bs : Catalogue::kBitStreams) {
                // Clip addresses are keyed by the bit stream number written as text. A missing key
                // gives an empty string, which the next check stops at before a file name is cut
                // from it.
                const QString url = e.value("clips").toObject().value(QString::number(bs)).toString();
                ASSERT_TRUE(url.startsWith(sim.baseUrl() + "/clips/")) << url.toStdString();
                // The last part of the address is the file name: `/clips/clip-a-2.mp4` gives
                // `clip-a-2.mp4`, looked up in the folder the simulator serves from.
                const QFileInfo file(QDir(sim.clipsDir()).filePath(url.section('/', -1)));
                EXPECT_TRUE(file.isFile()) << file.filePath().toStdString();
                // Paid episodes are long enough for their free preview to end inside them.
                EXPECT_LT(file.size(), e.value("isPurchase").toBool() ? 10 * 1024 * 1024 : 300 * 1024);
            }
        }
    }
    EXPECT_EQ(numbered, 5);
}

// Shapes of the enveloped replies, with and without a script-assignment prefix.
TEST_F(SimulatorTest, EnvelopedRepliesCarryCodeDataAndPrefix) {
    const QJsonObject series = albumAt(0);
    const QJsonObject ep = firstEpisode(series);
    const std::string tv = id(ep.value("tvId"));
    const std::string vid = ep.value("vid").toString().toStdString();
    const std::string albumId = id(series.value("albumId"));
    QJsonObject film;
    for (const QJsonValue& a : sim.catalogue().value("albums").toArray()) {
        // The loop does not stop at a match, so with several albums of category 1 the last one
        // would be used.
        if (a.toObject().value("categoryId").toInt() == 1) film = a.toObject();
    }
    const QJsonObject filmEp = firstEpisode(film);
    const std::string filmTv = id(filmEp.value("tvId"));
    const std::string filmVid = filmEp.value("vid").toString().toStdString();

    // One request and what its reply must hold: the text before the JSON, the result code and a
    // test of the data. A null `check` is a statement too: the reply must then have no `data`
    // member at all, which is how the refused requests are described.
    struct Case {
        std::string method;
        std::string target;
        QByteArray prefix;
        QString code;
        std::function<void(const QJsonObject& data)> check;
    };
    // The checks capture local variables by reference, so the table must not outlive this
    // function's locals.
    const std::vector<Case> cases = {
        {"GET", "/a/" + albumId + "?src=k", {}, "A00000",
         [&](const QJsonObject& d) {
             EXPECT_EQ(id(d.value("albumId")), albumId);
             EXPECT_EQ(d.value("albumName"), series.value("albumName"));
             EXPECT_EQ(d.value("tvCount").toInt(), series.value("episodes").toArray().size());
             EXPECT_EQ(d.value("categoryId").toInt(), 2);
         }},
        {"GET", "/a/999?src=k", {}, "Q00001", nullptr},
        {"POST", "/vi/" + tv + "/" + vid + "/?src=k", "var tvInfoJs=", "A00000",
         [&](const QJsonObject& d) {
             EXPECT_EQ(id(d.value("tvId")), tv);
             EXPECT_EQ(d.value("vid").toString().toStdString(), vid);
             EXPECT_EQ(id(d.value("albumId")), albumId);
             EXPECT_EQ(d.value("cid").toInt(), 2);
             EXPECT_EQ(d.value("plen").toInt(), 4);
             EXPECT_EQ(d.value("st").toInt(), 200);
         }},
        {"POST", "/vi/" + tv + "/00000000000000000000000000000000/?src=k", "var tvInfoJs=", "A00001", nullptr},
        {"GET", "/m/" + tv + "/" + vid + "/", "var ipadUrl=", "A00000",
         [&](const QJsonObject& d) {
             EXPECT_EQ(d.value("url"), ep.value("clip"));
             EXPECT_EQ(d.value("streams").toArray().size(), 3);
             EXPECT_FALSE(d.contains("preroll"));
         }},
        {"GET", "/m/" + filmTv + "/" + filmVid + "/", "var ipadUrl=", "A00000",
         [&](const QJsonObject& d) {
             // Only the film carries a pre-roll advertisement.
             const QJsonObject preroll = d.value("preroll").toObject();
             EXPECT_TRUE(preroll.value("url").toString().endsWith("/clips/clip-b-1.mp4"));
             EXPECT_EQ(preroll.value("duration").toInt(), 1000);
         }},
        {"GET", "/apis/user/info.action?fields=ablogin&authcookie=abc", {}, "A00000",
         [&](const QJsonObject& d) { EXPECT_EQ(d.value("ablogin"), QJsonValue(0)); }},
    };
    for (const Case& c : cases) {
        // All rows share the checks below; this adds the row's method and target to a failure
        // message.
        SCOPED_TRACE(c.method + " " + c.target);
        auto res = c.method == "GET" ? client->Get(c.target.c_str())
                                     : client->Post(c.target.c_str(), "", "application/x-www-form-urlencoded charset=utf-8");
        ASSERT_TRUE(res);
        // Refusals come with status 200 as well. `/a/999` is answered with code Q00001 in the
        // body, so the code and not the HTTP status tells success from failure.
        EXPECT_EQ(res->status, 200);
        const QJsonObject o = parseObject(res->body, c.prefix);
        EXPECT_EQ(o.value("code").toString(), c.code);
        EXPECT_EQ(o.contains("data"), c.check != nullptr);
        if (c.check) c.check(o.value("data").toObject());
    }
}

// A paid episode's play address is its free preview to all but a member and
// whoever bought it on its order page: signed out by the device, signed in
// (through the relogin page) by the account.
TEST_F(SimulatorTest, APaidEpisodeIsItsFreePreviewUntilAMemberOrItsBuyerAsks) {
    QJsonObject paid;
    for (const QJsonValue& e : albumAt(0).value("episodes").toArray()) {
        // The isEmpty() test keeps the first paid episode and passes over later ones.
        if (paid.isEmpty() && e.toObject().value("isPurchase").toBool()) paid = e.toObject();
    }
    ASSERT_FALSE(paid.isEmpty());
    EXPECT_EQ(paid.value("plen").toInt(), Catalogue::kPaidSeconds);
    const std::string tv = id(paid.value("tvId"));
    const std::string vid = paid.value("vid").toString().toStdString();
    const qint64 preview = Catalogue::kPreviewMs;
    // Asks for a play address and boils the reply down to one number: -1 if no reply came, 0 if it
    // has no preview entry, otherwise the point where the preview ends. The device goes into the
    // query and the cookie into a header, and an empty one is left out. Without `episode` the paid
    // episode is asked for; `episodeVid` is used only together with `episode`.
    const auto previewEnd = [&](const std::string& device, const std::string& cookie, const std::string& episode = {},
                                const std::string& episodeVid = {}) -> qint64 {
        httplib::Headers headers;
        if (!cookie.empty()) headers.emplace("Cookie", "P00001=" + cookie);
        const std::string query = device.empty() ? std::string() : "?uuid=" + device;
        auto res = client->Get("/m/" + (episode.empty() ? tv : episode) + "/" + (episode.empty() ? vid : episodeVid) +
                                   "/" + query,
                               headers);
        if (!res) return -1;
        const QJsonObject data = parseObject(res->body, "var ipadUrl=").value("data").toObject();
        if (!data.contains("try_and_see")) return 0;
        const QJsonObject t = data.value("try_and_see").toObject();
        EXPECT_EQ(t.value("tip_type").toString(), "1");
        return t.value("end").toInteger();
    };
    // Buys on the order page reached at `target`, answering the page that says so.
    const auto buy = [&](const std::string& target) -> std::string {
        auto order = client->Get(target);
        // A failed step returns empty text. The callers search the result for `vodSuccess`, so a
        // failure at any step shows up there.
        if (!order || order->status != 200) return {};
        static const QRegularExpression kPay("id=\"pay\" href=\"([^\"]+)\"");
        const QRegularExpressionMatch m = kPay.match(QString::fromStdString(order->body));
        if (!m.hasMatch()) return {};
        // The link is cut out of HTML, where an ampersand is written `&amp;`. Left like that,
        // `?a=1&amp;tvid=2` would send a parameter called `amp;tvid`.
        auto done = client->Get(m.captured(1).replace("&amp;", "&").toStdString());
        return done && done->status == 200 ? done->body : std::string();
    };

    // One asker and the result expected from previewEnd: `preview` where the episode is cut short,
    // 0 where it is given in full.
    struct Row {
        const char* who;
        std::string device, cookie;
        qint64 end;
    };
    // These rows must run before anything is bought. They show that cookie-phone is limited at
    // first, so its full episode later on can only come from the purchase.
    const std::vector<Row> before = {
        {"signed out", "dev-1", "", preview},
        {"no device named", "", "", preview},
        {"a member", "dev-1", "cookie-demo", 0},
        {"signed in, no membership", "dev-1", "cookie-phone", preview},
    };
    for (const Row& r : before) {
        SCOPED_TRACE(r.who);
        EXPECT_EQ(previewEnd(r.device, r.cookie), r.end);
    }
    // The album's first episode is not a paid one, so a signed-out device gets it without a
    // preview entry.
    const QJsonObject free = firstEpisode(albumAt(0));
    EXPECT_EQ(previewEnd("dev-1", "", id(free.value("tvId")), free.value("vid").toString().toStdString()), 0);

    const std::string albumId = id(albumAt(0).value("albumId"));
    // The first sale has no session, only a device, and so it belongs to dev-1.
    EXPECT_NE(buy("/order/vod.action?albumid=" + albumId + "&tvid=" + tv + "&uuid=dev-1").find("vodSuccess"),
              std::string::npos);
    // The second sale goes through the relogin page, with the order address as a parameter inside
    // another address. It is percent-encoded because its own ampersands would otherwise end
    // `openurl` right after the album id.
    const QByteArray order = QUrl::toPercentEncoding(
        QString::fromStdString("http://127.0.0.1:1/order/vod.action?albumid=" + albumId + "&tvid=" + tv + "&uuid=dev-2"));
    auto moved = client->Get("/user/relogin.php?openurl=" + order.toStdString() + "&authcookie=cookie-phone");
    ASSERT_TRUE(moved);
    // httplib does not follow redirects unless told to, so the 302 and its Location can be
    // examined here.
    ASSERT_EQ(moved->status, 302);
    const QUrl signedIn(QString::fromStdString(moved->get_header_value("Location")));
    EXPECT_NE(buy(signedIn.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString()).find("vodSuccess"),
              std::string::npos);

    // These rows rest on the two sales above. The second named dev-2 but was made with a session,
    // so it belongs to the account: cookie-phone gets the full episode on dev-4, while dev-2
    // without the cookie still gets the preview.
    const std::vector<Row> after = {
        {"the device that bought it", "dev-1", "", 0},
        {"another device", "dev-3", "", preview},
        {"the account that bought it, on any device", "dev-4", "cookie-phone", 0},
        {"the device the account bought it on, signed out", "dev-2", "", preview},
    };
    for (const Row& r : after) {
        SCOPED_TRACE(r.who);
        EXPECT_EQ(previewEnd(r.device, r.cookie), r.end);
    }
    // An order that names no episode, or no buyer, sells nothing.
    EXPECT_EQ(client->Get("/order/vod.action?albumid=" + albumId + "&uuid=dev-5")->status, 400);
    EXPECT_EQ(client->Get("/order/vodpay.action?tvid=" + tv)->status, 400);
    // dev-5 appeared only in a refused order, so it must still be limited.
    EXPECT_EQ(previewEnd("dev-5", ""), preview);
}

// Follows a numbered album and the dated show through their information and list replies, which
// differ in a few fields that a reader of both has to know about.
TEST_F(SimulatorTest, AlbumAndVarietyListsHaveTheirShapes) {
    const QJsonObject cartoon = albumAt(1);
    const std::string albumId = id(cartoon.value("albumId"));

    // The joined strings are temporaries, but they live until the end of the whole statement, so
    // the pointers from c_str() stay valid during the request.
    auto info = client->Post(src(("/r/dolv/album/b/" + albumId + "/json/").c_str()).c_str(), "", "text/plain");
    ASSERT_TRUE(info);
    const QJsonObject album = parseObject(info->body).value("album").toObject();
    EXPECT_EQ(parseObject(info->body).value("code").toString(), "A00000");
    EXPECT_EQ(id(album.value("album_id")), albumId);
    EXPECT_EQ(album.value("category_id").toInt(), 4);
    EXPECT_EQ(album.value("video_type").toInt(), 1);

    auto list = client->Get(src(("/r/dolv/videos/album/" + albumId + "/json/").c_str()).c_str());
    ASSERT_TRUE(list);
    const QJsonObject listReply = parseObject(list->body);
    // Unlike the album reply above, the list comes without a result code, so success has to be
    // judged by its `video` array.
    EXPECT_FALSE(listReply.contains("code"));
    const QJsonArray videos = listReply.value("video").toArray();
    // Hidden videos are part of the list and count here; they differ from the others by `effect`
    // being false.
    ASSERT_EQ(videos.size(), cartoon.value("episodes").toArray().size());
    bool someHidden = false;
    for (const QJsonValue& v : videos) {
        const QJsonObject o = v.toObject();
        for (const char* key : {"album_id", "tv_id", "tv_name", "video_image", "category_id", "desc",
                                "is_purchase", "vid", "effect"}) {
            EXPECT_TRUE(o.contains(key)) << key;
        }
        EXPECT_TRUE(o.value("effect").isBool());
        someHidden |= !o.value("effect").toBool();
    }
    EXPECT_TRUE(someHidden);  // so the client's filter has something to drop

    const QJsonObject show = variety();
    const std::string source = show.value("sourceId").toString().toStdString();
    // The number after the source id is the category. The show's own, 6, gives its issues, while
    // the same source asked for under 2 gives an empty list further down.
    auto issues = client->Get(src(("/r/dolv/videos/source/" + source + "/6/json/").c_str()).c_str());
    ASSERT_TRUE(issues);
    const QJsonArray dated = parseObject(issues->body).value("video").toArray();
    EXPECT_GE(dated.size(), 25);
    for (const QJsonValue& v : dated) {
        EXPECT_TRUE(v.toObject().value("tv_id").isDouble());
        // Issues have no `effect` member at all, where the videos of an album have it as true or
        // false.
        EXPECT_FALSE(v.toObject().contains("effect"));
    }
    auto wrongChannel = client->Get(src(("/r/dolv/videos/source/" + source + "/2/json/").c_str()).c_str());
    ASSERT_TRUE(wrongChannel);
    EXPECT_TRUE(parseObject(wrongChannel->body).value("video").toArray().isEmpty());

    auto showInfo = client->Post(src(("/r/dolv/album/b/" + id(show.value("albumId")) + "/json/").c_str()).c_str(),
                                 "", "text/plain");
    ASSERT_TRUE(showInfo);
    // The show reports video type 2, the cartoon above type 1.
    EXPECT_EQ(parseObject(showInfo->body).value("album").toObject().value("video_type").toInt(), 2);
}

TEST_F(SimulatorTest, RecommendationListsUpToSizeAndTheReferencedVideo) {
    const QJsonObject ep = firstEpisode(albumAt(0));
    const std::string tv = id(ep.value("tvId"));
    // A small size and a large one. The size is an upper limit, not a promise: the list must not
    // be empty, but 50 may be answered with fewer videos.
    for (int size : {2, 50}) {
        SCOPED_TRACE(size);
        const std::string target = "/recommend/videos?page=1&size=" + std::to_string(size) +
                                   "&type=video&referenceId=" + tv +
                                   "&area=m_lizard&channelId=2&withRefer=true&src=k";
        auto res = client->Get(target.c_str());
        ASSERT_TRUE(res);
        const QJsonObject o = parseObject(res->body);
        const QJsonObject attribute = o.value("attribute").toObject();
        EXPECT_EQ(attribute.value("area").toString(), "m_lizard");
        EXPECT_TRUE(attribute.contains("bucket"));
        EXPECT_TRUE(attribute.contains("eventId"));
        // The referenced video comes back on its own under `refer`, and the loop below makes sure
        // it is not recommended a second time.
        EXPECT_EQ(id(o.value("refer").toObject().value("tvId")), tv);
        const QJsonArray mixin = o.value("mixinVideos").toArray();
        EXPECT_GT(mixin.size(), 0);
        EXPECT_LE(mixin.size(), size);
        for (const QJsonValue& v : mixin) {
            EXPECT_NE(id(v.toObject().value("tvId")), tv);
            for (const char* key : {"albumId", "tvId", "name", "imageUrl", "channelId", "focus", "vid",
                                    "isPurchase", "velmProduced", "exclusive"}) {
                EXPECT_TRUE(v.toObject().contains(key)) << key;
            }
        }
    }
}

TEST_F(SimulatorTest, RecordsRequestsWithDecodedParamsAndFormBody) {
    client->set_url_encode(false);  // send the query exactly as written
    httplib::Headers headers = {{"X-Probe", "Yes"}};
    // Query and body each hold an escape and a plus sign. `%E4%B8%AD+x` must come out as `中 x`,
    // and `%26d` as `&d`, which works only if the body is split at its ampersands before it is
    // decoded.
    auto res = client->Post("/echo/path?a=1&b=%E4%B8%AD+x", headers, "c=%26d&e=f+g",
                            "application/x-www-form-urlencoded charset=utf-8");
    ASSERT_TRUE(res);
    ASSERT_TRUE(client->Get("/second"));

    const std::vector<SimRequest> all = sim.requests();
    // The size is asserted first because the entries are then read by index, in the order the
    // requests were sent.
    ASSERT_EQ(all.size(), 2u);
    const SimRequest& r = all[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/echo/path");
    // The query is recorded as it was sent, escapes included; only `params` holds decoded text.
    EXPECT_EQ(r.query, "a=1&b=%E4%B8%AD+x");
    EXPECT_EQ(r.target(), "/echo/path?a=1&b=%E4%B8%AD+x");
    // `a` and `b` come from the query, `c` and `e` from the form body; both end up in the same
    // map.
    EXPECT_EQ(r.params.value("a"), "1");
    EXPECT_EQ(r.params.value("b"), QString::fromUtf8("中 x"));
    EXPECT_EQ(r.params.value("c"), "&d");
    EXPECT_EQ(r.params.value("e"), "f g");
    // Sent as `X-Probe` and looked up in lower case; the value keeps its capital letter.
    EXPECT_EQ(r.headers.value("x-probe"), "Yes");
    EXPECT_TRUE(r.headers.value("content-type").startsWith("application/x-www-form-urlencoded"));
    // The httplib server can add an entry of this name to a request's headers by itself, so the
    // record is checked for what the client never sent.
    EXPECT_FALSE(r.headers.contains("remote_addr"));
    EXPECT_EQ(r.body, "c=%26d&e=f+g");
    EXPECT_EQ(all[1].path, "/second");

    // This lookup takes more than an exact path: `/echo` finds the request to `/echo/path`.
    EXPECT_EQ(sim.requestsTo("/echo").size(), 1u);
    sim.clearRequests();
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(SimulatorTest, PerTestRepliesWinByExactPathThenLongestPrefix) {
    sim.setReply("GET", "/a/*", SimReply::text("prefix", 200, "text/plain"));
    sim.setReply("GET", "/a/202861101", SimReply::text("exact", 201, "text/plain"));
    sim.setReply("*", "/a/2028*", SimReply::text("longer prefix", 200, "text/plain"));
    sim.setReply("POST", "/", SimReply::text("post only", 200, "text/plain"));
    int seen = 0;
    sim.setHandler("GET", "/custom", [&](const SimRequest& r) {
        ++seen;
        return SimReply::envelope(QJsonObject{{"echo", r.params.value("q")}});
    });

    struct Case {
        const char* target;
        int status;
        std::string body;
    };
    // The targets carry queries and the set paths do not, so the match has to go by the path
    // alone.
    const Case cases[] = {
        {"/a/202861101?src=k", 201, "exact"},
        {"/a/202861201?src=k", 200, "longer prefix"},
        {"/a/1?src=k", 200, "prefix"},
        {"/custom?q=hi", 200, R"({"code":"A00000","data":{"echo":"hi"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto res = client->Get(c.target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.body);
    }
    // One request went to `/custom`, so the handler must have run exactly once.
    EXPECT_EQ(seen, 1);

    // A reply for another method leaves the built-in one in place.
    auto home = client->Get("/");
    ASSERT_TRUE(home);
    EXPECT_NE(home->body, "post only");
    EXPECT_NE(home->body.find("<html"), std::string::npos);

    // Setting the same method and path again replaces the reply; clearing restores the built-ins.
    sim.setReply("GET", "/a/202861101", SimReply::text("again", 200, "text/plain"));
    EXPECT_EQ(client->Get("/a/202861101")->body, "again");
    sim.clearReplies();
    EXPECT_EQ(parseObject(client->Get("/a/202861101?src=k")->body).value("code").toString(), "A00000");
}

TEST_F(SimulatorTest, DelayedReplyTimesOutAClientAndDoesNotHoldUpStop) {
    // The lambda is called on the spot, just to set the delay; setReply gets the finished reply,
    // not a function.
    sim.setReply("GET", "/slow", [] {
        SimReply r = SimReply::envelope(QJsonObject());
        r.delayMs = 10000;
        return r;
    }());
    // The second argument is in microseconds, so the client gives up after 0.2 seconds of a 10
    // second delay.
    client->set_read_timeout(0, 200 * 1000);
    QElapsedTimer timer;
    timer.start();
    auto res = client->Get("/slow");
    EXPECT_FALSE(res);
    // The delayed reply is still pending here. The total can stay below 5 seconds only if stop()
    // does not wait for the rest of the delay.
    sim.stop();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(sim.isRunning());
}

TEST_F(SimulatorTest, UnknownPathsAndWrongMethodsAnswerHtmlWithoutEquals) {
    struct Case {
        const char* method;
        const char* target;
        int status;
    };
    // Each row misses in a different way: an unknown path, one segment too many, a clip that does
    // not exist, an encoded slash in a clip name, and a known path asked for with the wrong
    // method, which gives 405 instead of 404.
    const Case cases[] = {
        {"GET", "/no/such/thing?x=1", 404},
        {"GET", "/a/202861101/extra", 404},
        {"GET", "/clips/missing.mp4", 404},
        {"GET", "/clips/..%2Fclip-a-1.mp4", 404},
        {"GET", "/vi/1/2/", 405},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto res = client->Get(c.target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_NE(res->body.find("<html>"), std::string::npos);
        // Prefixed replies look like `var tvInfoJs={...}`. A page without an equals sign cannot be
        // mistaken for one, and the next check makes sure it is no plain JSON either.
        EXPECT_EQ(res->body.find('='), std::string::npos);
        EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).isNull());
    }
}

TEST_F(SimulatorTest, ClipsAreServedWithRanges) {
    QFile file(QDir(sim.clipsDir()).filePath("clip-a-2.mp4"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The range 500-999 asked for below must lie fully inside the file.
    ASSERT_GT(bytes.size(), 1000);

    auto whole = client->Get("/clips/clip-a-2.mp4");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(QByteArray::fromStdString(whole->body), bytes);

    auto part = client->Get("/clips/clip-a-2.mp4", {{"Range", "bytes=500-999"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 500-999/" + std::to_string(bytes.size()));
    // Both ends of a range are included, so 500-999 is 500 bytes starting at offset 500.
    EXPECT_EQ(QByteArray::fromStdString(part->body), bytes.mid(500, 500));

    // A range without a first number counts from the end: `-100` means the last 100 bytes.
    auto tail = client->Get("/clips/clip-a-2.mp4", {{"Range", "bytes=-100"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(QByteArray::fromStdString(tail->body), bytes.right(100));
}

TEST_F(SimulatorTest, SegmentsAreServedWithRangesWithinThem) {
    // The cast is not checked at run time, so the name `download` has to belong to a module of
    // exactly this type.
    auto* download = static_cast<SimDownloadModule*>(sim.module("download"));
    // With this size segment 1 covers bytes 1000 to 1999 of the episode, which makes the offsets
    // in the table easy to follow.
    download->setSegmentSize(1000);
    const QJsonObject album = albumAt(0);
    const QJsonObject episode = firstEpisode(album);
    const std::string tvId = id(episode.value("tvId"));
    const std::string vid = episode.value("vid").toString().toStdString();
    // The expected bytes are taken straight from the module and not over HTTP, so the served
    // segments are compared with their source.
    const QByteArray bytes = download->episodeBytes(
        SimContext{sim.catalogue(), sim.baseUrl(), sim.clipsDir()}, QString::fromStdString(tvId));
    // Beyond 3000 bytes, segment 1 is sure to be a full one and not a short last piece.
    ASSERT_GT(bytes.size(), 3000);
    // The segment requests below send this key in a header, so it has to be fetched first.
    auto keyReply = client->Get(("/vexo/key?tvid=" + tvId + "&vid=" + vid).c_str());
    ASSERT_TRUE(keyReply);
    const std::string key =
        parseObject(keyReply->body).value("data").toObject().value("key").toString().toStdString();
    ASSERT_FALSE(key.empty());

    struct Case {
        const char* range;  // empty: none
        int status;
        QByteArray body;
        std::string contentRange;
    };
    // Ranges count from the start of the segment, not of the episode. `bytes=100-` in segment 1
    // means episode bytes 1100 to 1999, 900 in all, yet Content-Range says 100-999 of 1000. In the
    // same way `bytes=-10` starts at 1000 + 990 = 1990.
    const Case cases[] = {
        {"", 200, bytes.mid(1000, 1000), ""},
        {"bytes=100-", 206, bytes.mid(1100, 900), "bytes 100-999/1000"},
        {"bytes=100-199", 206, bytes.mid(1100, 100), "bytes 100-199/1000"},
        {"bytes=-10", 206, bytes.mid(1990, 10), "bytes 990-999/1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        httplib::Headers headers{{"X-Vexo-Key", key}};
        // The first row sends no Range header at all. Its reply must be a plain 200, and a header
        // that is absent reads as empty text, which matches the row's empty `contentRange`.
        if (*c.range) headers.emplace("Range", c.range);
        auto res = client->Get(("/vexo/seg/" + vid + "/1").c_str(), headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(QByteArray::fromStdString(res->body), c.body);
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
    }
}

TEST_F(SimulatorTest, PicturesDecode) {
    const QString pic = firstEpisode(albumAt(0)).value("pic").toString();
    QString sized = pic;
    // The size goes in front of the extension, so `x.jpg` becomes `x_116_65.jpg`.
    sized.insert(sized.lastIndexOf(".jpg"), "_116_65");
    for (const QString& url : {pic, sized}) {
        // Picture addresses are absolute; cutting off the base address leaves the path that the
        // client needs.
        auto res = client->Get(url.mid(sim.baseUrl().size()).toStdString().c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_FALSE(QImage::fromData(QByteArray::fromStdString(res->body)).isNull());
    }
}

TEST_F(SimulatorTest, HostsFilePointsEveryShippedHostHere) {
    // The expected keys come from the built resource file, so a host added there is checked here
    // without a change to this test.
    QFile shipped(MC_RESOURCES_BUILD_DIR "/hosts.json");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QJsonObject original = QJsonDocument::fromJson(shipped.readAll()).object();
    const QJsonObject originalHosts = original.value("hosts").toObject();
    ASSERT_FALSE(originalHosts.isEmpty());

    const QJsonObject rewritten = QJsonDocument::fromJson(sim.hostsFileJson()).object();
    EXPECT_EQ(rewritten.value("clientSourceKey"), original.value("clientSourceKey"));
    const QJsonObject hosts = rewritten.value("hosts").toObject();
    // A QJsonObject returns its keys sorted, so the order in which either file lists its hosts
    // does not matter.
    EXPECT_EQ(hosts.keys(), originalHosts.keys());
    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
        // All hosts lead to the same simulator; `game` alone gets a path below it.
        const QString here = it.key() == "game" ? sim.baseUrl() + "/game" : sim.baseUrl();
        EXPECT_EQ(it.value().toString(), here) << it.key().toStdString();
    }

    QTemporaryDir dir;
    // Neither `deep` nor `er` exists in the new folder, so writeHostsFile has to create them.
    const QString path = dir.filePath("deep/er/hosts.json");
    ASSERT_TRUE(sim.writeHostsFile(path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), sim.hostsFileJson());
}

}  // namespace
