#pragma once

// MD5 over OpenSSL.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nelvar {

// Incremental MD5; Hex() ends it and gives the lower-case digest.
class CMd5 {
public:
    CMd5();
    ~CMd5();
    CMd5(const CMd5&) = delete;
    CMd5& operator=(const CMd5&) = delete;
    void Update(const void* data, size_t size);
    std::string Hex();

private:
    struct Ctx;
    std::unique_ptr<Ctx> m_ctx;
};

std::string Md5Hex(std::string_view data);

}  // namespace nelvar
