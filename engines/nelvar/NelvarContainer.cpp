/*
 * Keeps a download's bytes and its progress on disk so that it can resume. The state records sizes
 * but no offsets, so the order of the segments alone fixes where each one lies. OpenTemp has to
 * succeed before Write, which uses the descriptor it leaves in m_fd; checking a hash and reading
 * or saving the state open files of their own. Finish or RemoveAll ends the work, and both close
 * that descriptor first.
 */
#include "engines/nelvar/NelvarContainer.h"

#include "engines/nelvar/NelvarHash.h"
#include "engines/nelvar/NelvarLog.h"
#include "platform/Numbers.h"

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace nelvar {

// Sums the sizes before `index`: with sizes 5, 7 and 4, Offset(2) is 12. An index past the end
// gives the sum of them all.
uint64_t ContainerState::Offset(size_t index) const {
    uint64_t offset = 0;
    for (size_t i = 0; i < index && i < segments.size(); ++i) offset += segments[i].size;
    return offset;
}

uint64_t ContainerState::DoneBytes() const {
    uint64_t bytes = 0;
    for (const SegmentState& s : segments) bytes += s.done ? s.size : 0;
    return bytes;
}

CContainer::CContainer(std::string path) : m_path(std::move(path)) {}

CContainer::~CContainer() { Close(); }

std::string CContainer::StateText(const ContainerState& state) {
    Json::Value root(Json::objectValue);
    root["version"] = ContainerState::kVersion;
    root["total"] = Json::UInt64(state.total);
    Json::Value segments(Json::arrayValue);
    for (const SegmentState& s : state.segments) {
        Json::Value v(Json::objectValue);
        v["size"] = Json::UInt64(s.size);
        v["md5"] = s.md5;
        v["done"] = s.done;
        segments.append(v);
    }
    root["segments"] = segments;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, root);
}

std::optional<ContainerState> CContainer::ParseState(const std::string& text) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    // Text left over after the JSON value makes the parse fail instead of being ignored.
    builder["failIfExtra"] = true;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) return std::nullopt;
    // A missing key reads as a JSON null, which fails the type test; testing first also keeps
    // asInt from throwing on a wrong type.
    if (!root["version"].isInt() || root["version"].asInt() != ContainerState::kVersion) return std::nullopt;
    if (!root["total"].isUInt64() || !root["segments"].isArray()) return std::nullopt;
    ContainerState state;
    state.total = root["total"].asUInt64();
    uint64_t sum = 0;
    for (const Json::Value& v : root["segments"]) {
        if (!v.isObject() || !v["size"].isUInt64() || !v["md5"].isString() || !v["done"].isBool()) {
            return std::nullopt;
        }
        // Lower-cased here, so it compares directly with what Md5Of returns.
        const std::optional<std::string> md5 = Md5Text(v["md5"].asString());
        if (!md5) return std::nullopt;
        SegmentState s{v["size"].asUInt64(), *md5, v["done"].asBool()};
        // Sizes that wrap past 2^64 could add up to any total.
        const std::optional<uint64_t> next = Numbers::sum(sum, s.size);
        if (!next) return std::nullopt;
        sum = *next;
        state.segments.push_back(std::move(s));
    }
    if (state.segments.empty() || sum != state.total) return std::nullopt;
    return state;
}

CContainer::Load CContainer::LoadState(ContainerState& out) const {
    std::ifstream in(StatePath(), std::ios::binary);
    if (!in) return Load::Missing;
    std::stringstream text;
    text << in.rdbuf();
    auto state = ParseState(text.str());
    if (!state) return Load::Corrupt;
    // `out` changes only on Ok; the caller's state survives the other two results.
    out = std::move(*state);
    return Load::Ok;
}

bool CContainer::SaveState(const ContainerState& state) const {
    const std::string tmp = StatePath() + ".tmp";
    const std::string text = StateText(state);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += size_t(n);
    }
    // close comes first in the test so that the descriptor is released even after a short write;
    // it can also report a late write error.
    const bool ok = ::close(fd) == 0 && written == text.size();
    // The rename replaces the old state in one step, and until it succeeds that old state stays in
    // place.
    if (!ok || ::rename(tmp.c_str(), StatePath().c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool CContainer::OpenTemp(bool fresh) {
    Close();
    // A state write a crash cut short leaves its temporary behind.
    ::unlink((StatePath() + ".tmp").c_str());
    // Without `fresh` the bytes already there are kept, which resuming relies on.
    m_fd = ::open(TempPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (fresh ? O_TRUNC : 0), 0644);
    if (m_fd < 0) NV_LOG(Error, "container", "cannot open the temporary file: %s", std::strerror(errno));
    return m_fd >= 0;
}

bool CContainer::Write(uint64_t offset, const char* data, size_t size) {
    std::lock_guard guard(m_writeMutex);
    while (size > 0) {
        // pwrite takes its offset as an argument, so streams share no file position. It may write
        // less than asked: if 60 of 100 bytes at 1000 go out, the next turn writes 40 at 1060.
        const ssize_t n = ::pwrite(m_fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// Reads through a descriptor of its own and without the write lock, so the range must be written
// beforehand; bytes still held in a CBlockWriter are not seen.
std::optional<std::string> CContainer::Md5Of(uint64_t offset, uint64_t size) const {
    const int fd = ::open(TempPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    CMd5 md5;
    std::vector<char> buffer(256 * 1024);
    uint64_t left = size;
    while (left > 0) {
        const ssize_t n = ::pread(fd, buffer.data(), std::min<uint64_t>(left, buffer.size()), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ends inside the range; `left` then stays above zero and no hash is
        // given.
        if (n <= 0) break;
        md5.Update(buffer.data(), size_t(n));
        left -= uint64_t(n);
        offset += uint64_t(n);
    }
    ::close(fd);
    if (left > 0) return std::nullopt;
    return md5.Hex();
}

bool CContainer::Finish() {
    Close();
    // The state goes only after the rename succeeded, so a failure leaves both files for another
    // attempt.
    if (::rename(TempPath().c_str(), m_path.c_str()) != 0) return false;
    ::unlink(StatePath().c_str());
    return true;
}

void CContainer::Close() {
    if (m_fd >= 0) ::close(m_fd);
    // Resetting to -1 makes a second Close, such as the destructor's after Finish, do nothing.
    m_fd = -1;
}

void CContainer::RemoveAll() {
    Close();
    for (const std::string& p : {m_path, TempPath(), StatePath(), StatePath() + ".tmp"}) ::unlink(p.c_str());
}

bool CContainer::FinishedExists() const {
    struct stat st;
    return ::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<uint64_t> CContainer::FinishedOnlySize() const {
    struct stat st;
    if (::stat(m_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    struct stat other;
    // A companion still present means the download may not have ended cleanly, for instance a stop
    // between the rename and the unlink in Finish.
    if (::stat(TempPath().c_str(), &other) == 0 || ::stat(StatePath().c_str(), &other) == 0) return std::nullopt;
    return uint64_t(st.st_size);
}

}  // namespace nelvar
