/*
 * Collects appended pieces in one buffer and writes them to the container as a single run from
 * m_offset; destruction writes nothing, so the caller ends with Flush.
 */
#include "engines/nelvar/BlockWriter.h"

#include "engines/nelvar/NelvarContainer.h"

#include <cstring>

namespace nelvar {

CBlockWriter::CBlockWriter(CContainer& container, size_t block) : m_container(container), m_block(block) {}

bool CBlockWriter::Seek(uint64_t offset) {
    const bool ok = Flush();
    m_offset = offset;
    return ok;
}

bool CBlockWriter::Append(const char* data, size_t size) {
    if (m_held + size > m_block.size() && !Flush()) return false;
    if (size >= m_block.size()) {
        // Larger than a block: straight to the file.
        if (!m_container.Write(m_offset, data, size)) return false;
        m_offset += size;
        return true;
    }
    std::memcpy(m_block.data() + m_held, data, size);
    m_held += size;
    return true;
}

bool CBlockWriter::Flush() {
    if (m_held == 0) return true;
    const bool ok = m_container.Write(m_offset, m_block.data(), m_held);
    // The offset moves on and the buffer empties even after a failed write, so a retry needs a
    // Seek back and the bytes again.
    m_offset += m_held;
    m_held = 0;
    return ok;
}

}  // namespace nelvar
