// The QR picture of the QR-code sign-in.
#include "account/QRCodeImage.h"

#include <gtest/gtest.h>

TEST(QRCodeImageTest, FinderPatternsInsideAWhiteQuietZone) {
    const QString address = "https://passport.ravlo.com/apis/qrcode/token_login.action?agenttype=81&Code_type=0&token=qr-1";
    const QImage image = QRCodeImage::render(address, 164);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(164, 164));
    // Whatever version the text needs (21 modules and four more each step),
    // with four modules of quiet zone each side.
    bool matched = false;
    for (int modules = 21; modules <= 57; modules += 4) {
        const double scale = 164.0 / (modules + 8);
        auto dark = [&](int mx, int my) {
            return qGray(image.pixel(int((mx + 4.5) * scale), int((my + 4.5) * scale))) < 128;
        };
        auto quiet = [&](int mx, int my) {
            return qGray(image.pixel(int((mx + 0.5) * scale), int((my + 0.5) * scale))) >= 128;
        };
        // Each corner's finder: a dark ring, a light ring, a dark centre.
        const bool finders = dark(0, 0) && dark(6, 6) && !dark(1, 1) && dark(3, 3) && dark(modules - 1, 0) &&
                             dark(modules - 4, 3) && dark(0, modules - 1) && dark(3, modules - 4) &&
                             !dark(modules - 2, 1);
        if (finders && quiet(0, 0) && quiet(3, 3)) matched = true;
    }
    EXPECT_TRUE(matched);
    EXPECT_TRUE(QRCodeImage::render(QString(), 164).isNull());
    EXPECT_TRUE(QRCodeImage::render(address, 0).isNull());
}
