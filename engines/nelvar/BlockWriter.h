#pragma once

// Gathers the pieces a receive loop is handed (libcurl's are at most 16 KB)
// into blocks for the container file, so a download makes one write per
// block. The streams of a download share that file, and every write takes
// the file's lock in the kernel: with a write per piece they spent more time
// waiting on it than writing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nelvar {

class CContainer;

class CBlockWriter {
public:
    static constexpr size_t kBlock = 1024 * 1024;

    explicit CBlockWriter(CContainer& container, size_t block = kBlock);
    CBlockWriter(const CBlockWriter&) = delete;
    CBlockWriter& operator=(const CBlockWriter&) = delete;

    // The next bytes go to the file from `offset` on; what is held is written first.
    bool Seek(uint64_t offset);
    // False when a write failed; the bytes held then are dropped.
    bool Append(const char* data, size_t size);
    // Writes what is held. Bytes count as in the file only once this succeeded.
    bool Flush();

private:
    CContainer& m_container;
    std::vector<char> m_block;
    size_t m_held = 0;
    uint64_t m_offset = 0;  // where the first held byte goes
};

}  // namespace nelvar
