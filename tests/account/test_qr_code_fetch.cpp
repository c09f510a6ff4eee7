// The QR images asked of the service's QR image service, and the code drawn
// here when the service gives none.
#include "account/QRCodeFetch.h"

#include "tests/support/LogCapture.h"
#include "tests/support/SimulatorFixture.h"

#include <QObject>
#include <functional>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QString kAddress = QStringLiteral(
    "http://127.0.0.1:8080/apis/qrcode/token_login.action?agenttype=81&Code_type=0&token=qr-1 \u4e2d");

}  // namespace

TEST(QRCodeFetchRules, TheSaltSignsThePercentEncodedAddress) {
    // MD5 of the constant followed by the address with everything but the
    // unreserved characters escaped, as the image service computes it.
    EXPECT_EQ(QRCodeFetch::salt("c890c5040e9575e08645792f80eaeae", kAddress), "c75d48d2b5c28c16b30ccf5931b276ae");
    AccountSettings settings;
    settings.qrSigningConstant = "c890c5040e9575e08645792f80eaeae";
    EXPECT_FALSE(QRCodeFetch::address(settings, kAddress, 80).isValid()) << "no image service host";
    settings.qrImageHost = "http://qrcode.example.test";
    const QUrl url = QRCodeFetch::address(settings, kAddress, 80);
    EXPECT_EQ(url.path(), "/qrcoder");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("data", QUrl::FullyDecoded), kAddress);
    EXPECT_EQ(query.queryItemValue("salt"), "c75d48d2b5c28c16b30ccf5931b276ae");
    EXPECT_EQ(query.queryItemValue("width"), "80");
}

class QRCodeFetchTest : public SimulatorTest {
protected:
    QImage fetch(const AccountSettings& settings, int width, int drawnWidth) {
        QImage got;
        bool done = false;
        QRCodeFetch::fetch(settings, kAddress, width, drawnWidth, &context, [&](const QImage& image) {
            got = image;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return got;
    }
    QObject context;
};

TEST_F(QRCodeFetchTest, TheServiceDrawsTheCodeForASignedRequest) {
    LogCapture log;
    const QImage image = fetch(AccountSettings::fromServiceConfig(), 82, 164);
    ASSERT_EQ(sim.requestsTo("/qrcoder").size(), 1u);
    const SimRequest asked = sim.requestsTo("/qrcoder").front();
    EXPECT_EQ(asked.params.value("data"), kAddress);
    EXPECT_EQ(asked.params.value("width"), "82");
    EXPECT_EQ(image.size(), QSize(82, 82)) << "the service's picture, not one drawn here";
    EXPECT_TRUE(log.messages().filter("drawn here").isEmpty());
}

// Where the service gives no picture the code is still shown, drawn here at
// the view's width, and the log says why.
TEST_F(QRCodeFetchTest, WithoutThePictureOfTheServiceTheCodeIsDrawnHere) {
    struct Case {
        const char* name;
        std::function<void(AccountSettings&)> arrange;
    } const cases[] = {
        {"refused for a wrong salt", [](AccountSettings& s) { s.qrSigningConstant = "0000000000000000000000000000000"; }},
        {"a server error",
         [this](AccountSettings&) { sim.setReply("GET", "/qrcoder", SimReply::text("busy", 500, "text/plain")); }},
        {"a reply that is no picture",
         [this](AccountSettings&) { sim.setReply("GET", "/qrcoder", SimReply::text("<html></html>", 200, "image/png")); }},
        {"no host", [](AccountSettings& s) { s.qrImageHost.clear(); }},
    };
    for (const Case& c : cases) {
        sim.clearReplies();
        AccountSettings settings = AccountSettings::fromServiceConfig();
        c.arrange(settings);
        LogCapture log;
        const QImage image = fetch(settings, 82, 164);
        EXPECT_EQ(image.size(), QSize(164, 164)) << c.name;
        EXPECT_EQ(log.messages().filter("drawn here").size(), 1) << c.name;
    }
}
