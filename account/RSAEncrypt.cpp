/*
 * Encrypts a text with an RSA public key given as PEM and returns Base64, calling libcrypto
 * through a table of functions looked up at run time. encryptPlainString() runs the whole path:
 * parse the key, encrypt the UTF-8 bytes, encode the result. A step that fails answers null or
 * none and ends the path, and the parsed key is freed when its owner goes out of scope.
 */
#include "account/RSAEncrypt.h"

#include "platform/SystemLibrary.h"

// The RSA calls the service's scheme names; deprecated in OpenSSL 3 but kept.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

// libcrypto is opened at the first password sign-in instead of being linked:
// linked, its 4.5 MB would load with the program before main(). Its headers
// give the types only.
struct CryptoApi {
    decltype(&BIO_new_mem_buf) newMemoryBuffer = nullptr;
    decltype(&BIO_free) freeBuffer = nullptr;
    decltype(&PEM_read_bio_RSA_PUBKEY) readPublicKey = nullptr;
    decltype(&RSA_free) freeKey = nullptr;
    decltype(&RSA_size) keySize = nullptr;
    decltype(&RSA_public_encrypt) encrypt = nullptr;
};

// Null when libcrypto is not there (said once).
const CryptoApi* crypto() {
    return SystemLibrary::functions<CryptoApi>(
        "libcrypto.so.3", "password encryption", [](const SystemLibrary& l, CryptoApi& a) {
            // The chain succeeds only when all the names resolve, so callers test the table
            // pointer once and not each function.
            return l.resolve("BIO_new_mem_buf", a.newMemoryBuffer) &&
                   l.resolve("BIO_free", a.freeBuffer) &&
                   l.resolve("PEM_read_bio_RSA_PUBKEY", a.readPublicKey) &&
                   l.resolve("RSA_free", a.freeKey) &&
                   l.resolve("RSA_size", a.keySize) &&
                   l.resolve("RSA_public_encrypt", a.encrypt);
        });
}

}  // namespace

void RSAEncrypt::KeyDeleter::operator()(rsa_st* key) const {
    if (const CryptoApi* api = crypto()) api->freeKey(key);
}

RSAEncrypt::Key RSAEncrypt::createRSAUsingPublicKey(const QString& pem) {
    const CryptoApi* api = crypto();
    if (!api) return nullptr;
    const QByteArray bytes = pem.toUtf8();
    // With -1 OpenSSL measures the text up to its terminating zero. The BIO reads `bytes` in place
    // without copying, so that array must stay alive until freeBuffer().
    BIO* reader = api->newMemoryBuffer(bytes.constData(), -1);
    if (!reader) return nullptr;
    RSA* key = api->readPublicKey(reader, nullptr, nullptr, nullptr);
    api->freeBuffer(reader);
    return Key(key);
}

std::optional<QByteArray> RSAEncrypt::encryptWithPublicKeyUsingPadding(int padding, const QByteArray& plain,
                                                                       rsa_st* key) {
    const CryptoApi* api = crypto();
    if (plain.isEmpty() || !key || !api) return std::nullopt;
    // The ciphertext is as long as the key's modulus, whatever the input: a 2048-bit key gives 256
    // bytes, or 344 Base64 characters. PKCS #1 version 1.5 padding takes 11 of them, so more than
    // 245 bytes of input make the call fail.
    QByteArray cipher(api->keySize(key), '\0');
    const int written = api->encrypt(int(plain.size()), reinterpret_cast<const unsigned char*>(plain.constData()),
                                     reinterpret_cast<unsigned char*>(cipher.data()), key, padding);
    if (written < 0) return std::nullopt;
    return cipher;
}

std::optional<QString> RSAEncrypt::encryptPlainString(const QString& plain, const QString& pem, int padding) {
    const Key key = createRSAUsingPublicKey(pem);
    if (!key) return std::nullopt;
    const std::optional<QByteArray> cipher = encryptWithPublicKeyUsingPadding(padding, plain.toUtf8(), key.get());
    if (!cipher) return std::nullopt;
    return QString::fromLatin1(cipher->toBase64());
}
