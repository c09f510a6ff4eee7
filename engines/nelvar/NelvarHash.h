#pragma once

// MD5 over OpenSSL.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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

// An MD5 text from outside (a reply, a state file) in the form Hex() gives:
// 32 hex digits, lower-cased; nothing when it is not one.
std::optional<std::string> Md5Text(std::string_view text);

}  // namespace nelvar
