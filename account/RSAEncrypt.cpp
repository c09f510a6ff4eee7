#include "account/RSAEncrypt.h"

// The RSA calls the service's scheme names; deprecated in OpenSSL 3 but kept.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

void RSAEncrypt::KeyDeleter::operator()(rsa_st* key) const { RSA_free(key); }

RSAEncrypt::Key RSAEncrypt::createRSAUsingPublicKey(const QString& pem) {
    const QByteArray bytes = pem.toUtf8();
    BIO* reader = BIO_new_mem_buf(bytes.constData(), -1);
    if (!reader) return nullptr;
    RSA* key = PEM_read_bio_RSA_PUBKEY(reader, nullptr, nullptr, nullptr);
    BIO_free(reader);
    return Key(key);
}

std::optional<QByteArray> RSAEncrypt::encryptWithPublicKeyUsingPadding(int padding, const QByteArray& plain,
                                                                       rsa_st* key) {
    if (plain.isEmpty() || !key) return std::nullopt;
    QByteArray cipher(RSA_size(key), '\0');
    const int written = RSA_public_encrypt(int(plain.size()), reinterpret_cast<const unsigned char*>(plain.constData()),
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
