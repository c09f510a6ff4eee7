// Password encryption for the service and the password rules of new accounts.
#include "account/CheckPassword.h"
#include "account/RSAEncrypt.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

namespace {

// A test key pair made here; the program's own key is a setting.
class TestKey {
public:
    // Generates a fresh key pair and keeps its public half as PEM text, the form the code under
    // test takes. The private half stays in m_key so that decrypt() can undo what was encrypted.
    TestKey() {
        BIGNUM* e = BN_new();
        BN_set_word(e, RSA_F4);
        m_key = RSA_new();
        // 512 bits make a 64-byte modulus. PKCS#1 v1.5 padding takes at least 11 of those bytes,
        // which leaves 53 for the text; the round-trip cases and the PEM length below depend on
        // this size.
        RSA_generate_key_ex(m_key, 512, e, nullptr);
        BN_free(e);
        BIO* out = BIO_new(BIO_s_mem());
        PEM_write_bio_RSA_PUBKEY(out, m_key);
        char* data = nullptr;
        // The pointer leads into the BIO's own buffer, so the text has to be copied into m_pem
        // before BIO_free.
        const long size = BIO_get_mem_data(out, &data);
        m_pem = QString::fromLatin1(data, int(size));
        BIO_free(out);
    }
    ~TestKey() { RSA_free(m_key); }
    QString pem() const { return m_pem; }
    QString decrypt(const QString& base64) const {
        const QByteArray cipher = QByteArray::fromBase64(base64.toLatin1());
        QByteArray plain(RSA_size(m_key), '\0');
        const int n = RSA_private_decrypt(int(cipher.size()), reinterpret_cast<const unsigned char*>(cipher.constData()),
                                          reinterpret_cast<unsigned char*>(plain.data()), m_key, RSA_PKCS1_PADDING);
        // A failed decryption becomes a text equal to none of the test passwords, so the
        // comparison fails visibly instead of calling left() with a negative length.
        if (n < 0) return QStringLiteral("<undecryptable>");
        return QString::fromUtf8(plain.left(n));
    }

private:
    RSA* m_key = nullptr;
    QString m_pem;
};

// The key is made on the first call and then shared, so the tests of this program run generate it
// only once.
const TestKey& testKey() {
    static TestKey key;
    return key;
}

}  // namespace

TEST(RSAEncryptTest, KeyAsTheServiceShipsIt) {
    // A 512-bit public key is 94 bytes of DER, hence 128 base64 characters on two lines. With line
    // ends that is 130, plus 27 for the header and 25 for the footer: 182.
    EXPECT_EQ(testKey().pem().size(), 182);
    EXPECT_TRUE(RSAEncrypt::createRSAUsingPublicKey(testKey().pem()));
    EXPECT_FALSE(RSAEncrypt::createRSAUsingPublicKey("-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n"));
    EXPECT_FALSE(RSAEncrypt::createRSAUsingPublicKey(QString()));
}

TEST(RSAEncryptTest, RoundTripsUpTo53BytesAndRefusesMore) {
    struct Case {
        QString plain;
        bool encrypts;
    };
    // The limit counts UTF-8 bytes, not characters: U+5BC6 takes three, so 18 of them are already
    // too long although 53 Latin letters fit. Empty text is refused as well.
    const Case cases[] = {
        {"goodpass1", true},
        {QString(53, QLatin1Char('x')), true},
        {QString(54, QLatin1Char('x')), false},
        {QString(17, QChar(0x5BC6)) + "ab", true},  // 51 + 2 bytes
        {QString(18, QChar(0x5BC6)), false},        // 54 bytes
        {"pässwörd", true},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain.toStdString());
        const std::optional<QString> cipher = RSAEncrypt::encryptPlainString(c.plain, testKey().pem(), RSAEncrypt::kPKCS1Padding);
        ASSERT_EQ(cipher.has_value(), c.encrypts);
        // A refused text has no cipher to measure; the assertion above has already checked that
        // the refusal was expected.
        if (!cipher) continue;
        // 64 cipher bytes are 21 groups of three and one byte over, so base64 gives 22 groups of
        // four, 88 characters, and the last group ends in two equals signs.
        EXPECT_EQ(cipher->size(), 88);
        EXPECT_TRUE(cipher->endsWith("=="));
        EXPECT_EQ(testKey().decrypt(*cipher), c.plain);
    }
}

TEST(RSAEncryptTest, SamePasswordEncryptsDifferentlyEachTime) {
    const auto a = RSAEncrypt::encryptPlainString("goodpass1", testKey().pem(), RSAEncrypt::kPKCS1Padding);
    const auto b = RSAEncrypt::encryptPlainString("goodpass1", testKey().pem(), RSAEncrypt::kPKCS1Padding);
    ASSERT_TRUE(a && b);
    // The padding holds random bytes, so equal passwords give different ciphers and two ciphers
    // can't be compared to tell whether the passwords match.
    EXPECT_NE(*a, *b);
    EXPECT_FALSE(RSAEncrypt::encryptPlainString("goodpass1", "no key", RSAEncrypt::kPKCS1Padding));
}

TEST(CheckPasswordTest, ValidityFirstFailingTestDecides) {
    struct Case {
        const char* password;
        unsigned code;
        unsigned tipType;
    };
    // Allowed lengths run from 8 to 20. Simple passwords are one repeated character, a rising or
    // falling run, or a repeated pair; a single break in the run, as in abcdefgj, is enough to
    // pass.
    const Case cases[] = {
        {"", CheckPassword::BadLength, 5},
        {"abc def", CheckPassword::InvalidCharacter, 4},  // seven characters: characters first
        {"abcd-fgh1", CheckPassword::InvalidCharacter, 4},
        {"abcd`fgh1", CheckPassword::InvalidCharacter, 4},
        {"abcdéfgh1", CheckPassword::InvalidCharacter, 4},
        {"a7c9e1g", CheckPassword::BadLength, 5},
        {"a7c9e1gk", CheckPassword::Valid, 0},
        {"a7s1k2pln1c9w2opd5n2", CheckPassword::Valid, 0},
        {"a7w7r7iev3l0d3wbi7k3n", CheckPassword::BadLength, 5},
        {"aaaaaaaa", CheckPassword::TooSimple, 6},
        {"abcdefgh", CheckPassword::TooSimple, 6},
        {"87654321", CheckPassword::TooSimple, 6},
        {"12121212", CheckPassword::TooSimple, 6},
        {"abcdefgj", CheckPassword::Valid, 0},
        {"12345679", CheckPassword::Valid, 0},
        {"P@ss_w0rd\"'[]\\/", CheckPassword::Valid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const unsigned code = CheckPassword::sharedCheckPassword().getPasswordTip(QString::fromUtf8(c.password));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(CheckPassword::tipTypeForValidity(code), c.tipType);
    }
}

TEST(CheckPasswordTest, ScoreAndLevelAroundTheThresholds) {
    struct Case {
        const char* password;
        unsigned score;
        unsigned level;
    };
    // The pairs close in on the level limits: 40 is still level 1 and 42 is level 2, 68 is still
    // level 2 and 70 is level 3. Scoring does not ask for validity: abcdefgh is too simple and ab
    // too short, yet both get a score.
    const Case cases[] = {
        {"abcdefgh", 15, 1},
        {"abcdABCD123!", 65, 2},
        {"abcdABCD123!!xyz", 95, 3},
        {"A!!!!!!!", 40, 1},
        {"1aBBBBBBBBB", 42, 2},
        {"123A!!!!!!!", 68, 2},
        {"1aB!!!!!!!!", 70, 3},
        {"ab", 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(CheckPassword::sharedCheckPassword().getPasswordStrengthScore(c.password), c.score);
        EXPECT_EQ(CheckPassword::sharedCheckPassword().getPasswordStrengthLevel(c.password), c.level);
    }
}
