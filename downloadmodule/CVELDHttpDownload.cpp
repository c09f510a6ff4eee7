#include "downloadmodule/CVELDHttpDownload.h"

#include "downloadmodule/IVELDDownloader.h"
#include "engines/nelvar/BlockWriter.h"
#include "engines/nelvar/NelvarContainer.h"
#include "engines/nelvar/NelvarHash.h"
#include "engines/nelvar/NelvarLog.h"
#include "engines/nelvar/SpeedLimiter.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

using nelvar::CContainer;
using nelvar::ContainerState;

namespace {

const char kModule[] = "vexo";
constexpr int kAborted = 1;  // a run's own result, never reported

bool wantsMemberToken(const VELDTaskShared& s) {
    return s.dsLevel == 5 && s.userLevel == 1 && !s.params.passportCookie.empty();
}

// Whether a state file still describes the video the service offers now.
bool matches(const ContainerState& state, const VELDPlan& plan) {
    if (state.total != plan.total || state.segments.size() != plan.segments.size()) return false;
    for (size_t i = 0; i < plan.segments.size(); ++i) {
        if (state.segments[i].size != plan.segments[i].size || state.segments[i].md5 != plan.segments[i].md5) {
            return false;
        }
    }
    return true;
}

}  // namespace

CVELDHttpDownload::CVELDHttpDownload(std::shared_ptr<VELDTaskShared> shared, std::shared_ptr<VELDRun> run,
                                     const CVELDServices& services, VELDRunReports reports, std::string info)
    : m_shared(std::move(shared)),
      m_run(std::move(run)),
      m_services(services),
      m_reports(std::move(reports)),
      m_info(std::move(info)) {}

void CVELDHttpDownload::Run() {
    if (!m_run->Begin()) return;  // stopped while it waited for a thread
    m_services.Stats(m_http, m_shared->params, "start", 0, m_info, &m_run->abort);
    const int result = download();
    const bool aborted = m_run->abort.load();
    m_run->done.Set();
    if (!aborted) {
        if (result == VELD_OK) m_reports.complete();
        else if (result != kAborted) m_reports.error(result);
    }
    m_services.Stats(m_http, m_shared->params, "end", aborted ? kAborted : result, m_info);
}

uint64_t CVELDHttpDownload::effectiveLimit() const {
    const VELDTaskShared& s = *m_shared;
    const bool unlimitedLevel = s.dsLevel == 5 && (s.userLevel == 0 || s.memberToken);
    const uint64_t level = unlimitedLevel ? 0 : s.levelOneLimit.load();
    const uint64_t own = s.explicitLimit.load();
    if (level == 0) return own;
    return own == 0 ? level : std::min(own, level);
}

void CVELDHttpDownload::pace(nelvar::CSpeedLimiter& limiter) {
    const uint64_t limit = effectiveLimit();
    // Logged as the run first paces and at each change, so a slow download
    // can be told from a limited one.
    if (!m_paced || *m_paced != limit) {
        m_paced = limit;
        if (limit == 0) NV_LOG(Info, kModule, "tvid %s: no speed limit", m_shared->params.tvid.c_str());
        else NV_LOG(Info, kModule, "tvid %s: speed limit %llu KB/s", m_shared->params.tvid.c_str(),
                    (unsigned long long)(limit / 1024));
    }
    limiter.SetLimit(limit);
}

void CVELDHttpDownload::count(uint64_t more, uint64_t less) {
    // The streams count at once: a count and its store go together, or a
    // stream's older sum could land after a newer one and the position go back.
    std::lock_guard guard(m_countMutex);
    m_counted = m_counted + more - less;
    m_shared->position = m_counted;
}

bool CVELDHttpDownload::backoff(int attempt) {
    // 50, 100, 200, 400 ms: the bound keeps a dead host from holding a task for long.
    m_run->abortEvent.Wait(long(kBackoffBase.count()) << (attempt - 1));
    return !m_run->abort;
}

int CVELDHttpDownload::download() {
    const VELDTaskParams& p = m_shared->params;
    const std::atomic<bool>* abort = &m_run->abort;
    VELDPlan plan;
    int rc = VELD_ERR_PLAY_SERVICE;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0 && !backoff(attempt)) return kAborted;
        rc = m_services.Plan(m_http, p, plan, abort);
        // Only an unreachable service is worth another try.
        if (m_run->abort) return kAborted;
        if (rc != VELD_ERR_PLAY_SERVICE) break;
    }
    if (rc != VELD_OK) return rc;
    m_shared->memberToken = false;
    bool tokenAsked = false;
    if (wantsMemberToken(*m_shared)) {
        tokenAsked = true;
        m_shared->memberToken = m_services.Token(m_http, p, m_token, abort);
        if (!m_shared->memberToken) NV_LOG(Info, kModule, "tvid %s runs at level 1", p.tvid.c_str());
    }
    if (m_run->abort) return kAborted;
    std::string key;
    if ((rc = m_services.Key(m_http, p, m_token, key, abort)) != VELD_OK) return m_run->abort ? kAborted : rc;
    m_shared->levelOneLimit = m_services.LevelLimit(m_http, 1, 300 * 1024, abort);
    if (m_run->abort) return kAborted;
    for (const VELDSegment& s : plan.segments) {
        if (!m_services.IsDataAddress(s.url)) {
            NV_LOG(Error, kModule, "tvid %s: a segment lies outside the data host; the key is not sent there",
                   p.tvid.c_str());
            return VELD_ERR_SEGMENT_HOST;
        }
    }

    CContainer container(p.filePath);
    ContainerState state;
    bool fresh = true;
    switch (container.LoadState(state)) {
    case CContainer::Load::Ok:
        if (matches(state, plan)) {
            fresh = false;
            break;
        }
        NV_LOG(Warning, kModule, "tvid %s: the state file no longer matches the video; starting again",
               p.tvid.c_str());
        break;
    case CContainer::Load::Corrupt:
        NV_LOG(Warning, kModule, "tvid %s: the state file is damaged; starting again", p.tvid.c_str());
        break;
    case CContainer::Load::Missing: break;
    }
    if (fresh) {
        state = ContainerState{};
        state.total = plan.total;
        for (const VELDSegment& s : plan.segments) state.segments.push_back({s.size, s.md5, false});
    } else {
        // Completed segments are trusted only as far as their bytes still match.
        for (size_t i = 0; i < state.segments.size(); ++i) {
            auto& seg = state.segments[i];
            if (seg.done && container.Md5Of(state.Offset(i), seg.size) != seg.md5) {
                NV_LOG(Warning, kModule, "tvid %s: segment %zu does not match its MD5; fetching it again",
                       p.tvid.c_str(), i);
                seg.done = false;
            }
        }
    }
    if (!container.OpenTemp(fresh) || !container.SaveState(state)) return VELD_ERR_FILE_WRITE;
    m_shared->total = plan.total;
    m_shared->position = state.DoneBytes();
    m_reports.started();
    m_reports.progress();

    nelvar::CSpeedLimiter limiter(
        [] { return std::chrono::steady_clock::now(); },
        [this](std::chrono::milliseconds ms) { return !m_run->abortEvent.Wait(long(ms.count())); });
    // Without a speed limit up to kStreams segments arrive at once, each on a
    // connection of its own and hashed as its bytes come (a lone stream is
    // held to one core by the hashing); a segment is marked complete once it
    // matches.
    std::vector<uint64_t> offsets(plan.segments.size());
    for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = state.Offset(i);
    m_counted = state.DoneBytes();
    std::mutex lock;  // the state, the next segment, the token and the first failure
    size_t next = 0;
    int failure = VELD_OK;
    const auto stream = [&](nelvar::CHttpClient& http, bool first) {
        nelvar::CBlockWriter writer(container);
        for (;;) {
            size_t i = 0;
            {
                std::lock_guard guard(lock);
                while (next < plan.segments.size() && state.segments[next].done) ++next;
                if (failure != VELD_OK || next >= plan.segments.size()) return;
                // Under a speed limit one stream is paced; the others stop.
                if (!first && effectiveLimit() != 0) return;
                if (m_run->abort) {
                    failure = kAborted;
                    return;
                }
                i = next++;
                // A member whose level was raised during the run asks for the
                // token once; a refusal is not asked again segment by segment.
                if (!tokenAsked && wantsMemberToken(*m_shared)) {
                    tokenAsked = true;
                    m_shared->memberToken = m_services.Token(http, p, m_token, abort);
                }
            }
            const VELDSegment& seg = plan.segments[i];
            const int result = fetchSegment(http, container, writer, offsets[i], seg, key, limiter);
            std::lock_guard guard(lock);
            if (result != VELD_OK) {
                if (failure == VELD_OK) failure = result;
                return;
            }
            state.segments[i].done = true;
            if (!container.SaveState(state)) {
                if (failure == VELD_OK) failure = VELD_ERR_FILE_WRITE;
                return;
            }
            m_reports.progress();
        }
    };
    {
        const size_t left = plan.segments.size() - std::min(plan.segments.size(), size_t(std::count_if(
            state.segments.begin(), state.segments.end(), [](const nelvar::SegmentState& s) { return s.done; })));
        std::vector<std::unique_ptr<nelvar::CHttpClient>> clients;
        std::vector<std::thread> others;
        const size_t streams = effectiveLimit() != 0 ? 1 : std::min<size_t>(kStreams, left);
        for (size_t k = 1; k < streams; ++k) {
            clients.push_back(std::make_unique<nelvar::CHttpClient>());
            others.emplace_back(stream, std::ref(*clients.back()), false);
        }
        stream(m_http, true);
        for (std::thread& t : others) t.join();
    }
    if (m_run->abort) return kAborted;
    if (failure != VELD_OK) return failure;
    if (!container.Finish()) return VELD_ERR_FILE_FINISH;
    m_shared->position = plan.total;
    return VELD_OK;
}

int CVELDHttpDownload::fetchSegment(nelvar::CHttpClient& http, CContainer& container, nelvar::CBlockWriter& writer,
                                    uint64_t offset, const VELDSegment& segment, const std::string& key,
                                    nelvar::CSpeedLimiter& limiter) {
    const std::vector<std::string> headers{"X-Vexo-Key: " + key};
    uint64_t received = 0;
    // This segment's bytes fall out of the position when they are fetched again.
    const auto restart = [&] {
        count(0, received);
        received = 0;
    };
    int last = VELD_ERR_SEGMENT_FETCH;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0 && !backoff(attempt)) return kAborted;
        // Bytes fetched in one go are hashed as they come; a resumed fetch is
        // hashed from the file at its end.
        const bool whole = received == 0;
        nelvar::CMd5 md5;
        bool overflow = false;
        bool writeFailed = !writer.Seek(offset + received);
        const auto sink = [&](const char* data, size_t n) {
            if (received + n > segment.size) {
                overflow = true;
                return false;
            }
            if (!writer.Append(data, n)) {
                writeFailed = true;
                return false;
            }
            if (whole) md5.Update(data, n);
            received += n;
            m_run->received += n;
            count(n, 0);
            // One pace for all the streams.
            std::lock_guard guard(m_paceMutex);
            pace(limiter);
            return limiter.Consume(n);
        };
        // Bytes are paced once they have come, so under a limit they come in
        // small pieces: a whole receive buffer at once would run far ahead of it.
        const size_t buffer = effectiveLimit() != 0 ? kPacedReceiveBuffer : nelvar::CHttpClient::kReceiveBuffer;
        nelvar::HttpResult r;
        if (!writeFailed) r = http.RangedGet(segment.url, headers, received, sink, &m_run->abort, buffer);
        // What came is in the file before it is hashed from there or fetched on from.
        if (!writer.Flush()) writeFailed = true;
        if (m_run->abort) return kAborted;
        if (writeFailed) return VELD_ERR_FILE_WRITE;
        if (r.status == 403) return VELD_ERR_SEGMENT_REFUSED;
        if (overflow) {
            NV_LOG(Warning, kModule, "a segment sent more than its %llu bytes", (unsigned long long)segment.size);
            restart();
            last = VELD_ERR_SEGMENT_FETCH;
            continue;
        }
        if (!r.Ok() || received < segment.size) {
            NV_LOG(Warning, kModule, "segment fetch failed (attempt %d): status %ld %s, %llu of %llu bytes",
                   attempt + 1, r.status, r.error.c_str(), (unsigned long long)received,
                   (unsigned long long)segment.size);
            // A client error other than a short read is not going to mend itself.
            if (r.status >= 400 && r.status < 500 && r.status != 408 && r.status != 429) {
                return VELD_ERR_SEGMENT_FETCH;
            }
            last = VELD_ERR_SEGMENT_FETCH;
            continue;
        }
        const std::string hex = whole ? md5.Hex() : container.Md5Of(offset, segment.size).value_or("");
        if (hex == segment.md5) return VELD_OK;
        NV_LOG(Warning, kModule, "a segment did not match its MD5 (attempt %d)", attempt + 1);
        restart();
        last = VELD_ERR_SEGMENT_MD5;
    }
    return last;
}
