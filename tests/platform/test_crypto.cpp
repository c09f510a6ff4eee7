/*
 * Checks the MD5 and Base64 functions against known results, then Base64 with arbitrary bytes and
 * with malformed text.
 */
#include "platform/Crypto.h"

#include <gtest/gtest.h>

namespace {

TEST(Crypto, Md5KnownVectors) {
    struct Case { QString text; const char* hex; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},  // hashed as UTF-8
    };
    for (const Case& c : cases) {
        // The text form and the byte form must agree, which fixes UTF-8 as the encoding hashed for
        // a QString.
        EXPECT_EQ(Crypto::md5Hex(c.text), QString::fromLatin1(c.hex)) << c.text.toStdString();
        EXPECT_EQ(Crypto::md5Hex(c.text.toUtf8()), QString::fromLatin1(c.hex));
    }
}

TEST(Crypto, Base64KnownVectorsBothWays) {
    struct Case { const char* plain; const char* encoded; };
    // The lengths 1 to 6 go twice through the padding cases: "foob" is one full group plus one
    // byte, so it ends in "==", while "fooba" ends in a single "=".
    const Case cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                          {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Crypto::base64Encode(c.plain), QByteArray(c.encoded));
        EXPECT_EQ(Crypto::base64Decode(c.encoded), QByteArray(c.plain));
    }
}

TEST(Crypto, Base64RoundTripsBinary) {
    QByteArray all;
    // Covers every byte value, including zero, which would cut the data short if it were handled
    // as a C string.
    for (int i = 0; i < 256; ++i) all.append(char(i));
    EXPECT_EQ(Crypto::base64Decode(Crypto::base64Encode(all)), all);
}

TEST(Crypto, Base64DecodeRejectsMalformedInput) {
    // "Zm9v!" starts with a valid group for "foo", yet the result must be empty and not the part
    // decoded so far.
    const char* const cases[] = {"Zm9v!", "Zm=9v", "Z", "Zm9v Yg==", "Zm9vYg==Zg==", "***"};
    for (const char* c : cases) EXPECT_TRUE(Crypto::base64Decode(c).isEmpty()) << c;
}

}  // namespace
