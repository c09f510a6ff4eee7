#pragma once

// The container file of one download and its companions. P (the path the
// application gave, ending in ".rvf") holds the video's bytes in order once
// finished. While unfinished the bytes go to P + ".temp" at their offsets and
// the progress to P + ".tqs", the state file: JSON {"version": 1, "total": N,
// "segments": [{"size": n, "md5": "<hex>", "done": bool}, ...]}, replaced
// whole after every completed segment through P + ".tqs.tmp" and a rename, so
// a crash leaves either the old state or the new one. Finish renames
// P.temp to P and removes P.tqs.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nelvar {

struct SegmentState {
    uint64_t size = 0;
    std::string md5;  // lower-case hex
    bool done = false;
};

struct ContainerState {
    static constexpr int kVersion = 1;
    uint64_t total = 0;
    std::vector<SegmentState> segments;
    uint64_t Offset(size_t index) const;  // of segment `index` in the file
    uint64_t DoneBytes() const;
};

class CContainer {
public:
    explicit CContainer(std::string path);
    ~CContainer();
    CContainer(const CContainer&) = delete;
    CContainer& operator=(const CContainer&) = delete;

    const std::string& Path() const { return m_path; }
    std::string TempPath() const { return m_path + ".temp"; }
    std::string StatePath() const { return m_path + ".tqs"; }

    enum class Load { Missing, Corrupt, Ok };
    // Reads P.tqs: Corrupt for anything that is not a whole state of this version
    // whose sizes add up to its total.
    Load LoadState(ContainerState& out) const;
    bool SaveState(const ContainerState& state) const;
    static std::string StateText(const ContainerState& state);
    static std::optional<ContainerState> ParseState(const std::string& text);

    // Opens (creating) P.temp for writing; `fresh` empties it first.
    bool OpenTemp(bool fresh);
    // Any thread; one write at a time.
    bool Write(uint64_t offset, const char* data, size_t size);
    // MD5 of bytes [offset, offset + size) of P.temp; nothing when they are not all there.
    std::optional<std::string> Md5Of(uint64_t offset, uint64_t size) const;
    // P.temp becomes P; P.tqs goes.
    bool Finish();
    void Close();
    // Removes P, P.temp and P.tqs.
    void RemoveAll();
    bool FinishedExists() const;
    // P's size when P is there with neither P.temp nor P.tqs beside it.
    std::optional<uint64_t> FinishedOnlySize() const;

private:
    std::string m_path;
    int m_fd = -1;
    // The kernel's lock on the file keeps its waiters spinning on a processor
    // while another write copies; waiting here sleeps instead.
    std::mutex m_writeMutex;
};

}  // namespace nelvar
