#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct rsa_st;

// RSA public-key encryption of passwords for the account service (OpenSSL
// libcrypto). No state between calls.
class RSAEncrypt {
public:
    // OpenSSL's code for PKCS #1 version 1.5 padding.
    static constexpr int kPKCS1Padding = 1;

    struct KeyDeleter {
        void operator()(rsa_st* key) const;
    };
    using Key = std::unique_ptr<rsa_st, KeyDeleter>;

    // Null for a text that is no PEM SubjectPublicKeyInfo RSA key.
    static Key createRSAUsingPublicKey(const QString& pem);
    // Key-size bytes, or none (empty data, failing encryption).
    static std::optional<QByteArray> encryptWithPublicKeyUsingPadding(int padding, const QByteArray& plain,
                                                                      rsa_st* key);
    // Base64 of the ciphertext of the UTF-8 text, or none.
    static std::optional<QString> encryptPlainString(const QString& plain, const QString& pem, int padding);
};
