/*
 * Wraps OpenSSL's digest context for data hashed in pieces, and brings MD5 texts from elsewhere to
 * the same lower-case form, so that plain string comparison works.
 */
#include "engines/nelvar/NelvarHash.h"

#include <openssl/evp.h>

namespace nelvar {

struct CMd5::Ctx {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Ctx() { EVP_MD_CTX_free(md); }
};

CMd5::CMd5() : m_ctx(std::make_unique<Ctx>()) { EVP_DigestInit_ex(m_ctx->md, EVP_md5(), nullptr); }

// Defined here because unique_ptr needs the complete Ctx to delete it.
CMd5::~CMd5() = default;

void CMd5::Update(const void* data, size_t size) { EVP_DigestUpdate(m_ctx->md, data, size); }

std::string CMd5::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Ends the digest: the context takes no further Update, so each CMd5 serves one hash.
    EVP_DigestFinal_ex(m_ctx->md, digest, &length);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xa3 gives "a", then "3".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::string Md5Hex(std::string_view data) {
    CMd5 md5;
    md5.Update(data.data(), data.size());
    return md5.Hex();
}

std::optional<std::string> Md5Text(std::string_view text) {
    if (text.size() != 32) return std::nullopt;
    std::string out;
    for (const char c : text) {
        if (c >= '0' && c <= '9') out += c;
        else if (c >= 'a' && c <= 'f') out += c;
        else if (c >= 'A' && c <= 'F') out += char(c - 'A' + 'a');
        else return std::nullopt;
    }
    return out;
}

}  // namespace nelvar
