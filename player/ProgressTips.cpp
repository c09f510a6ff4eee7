#include "player/ProgressTips.h"

namespace ProgressTips {

namespace {

constexpr qint64 kLeadMs = 5000;

}  // namespace

bool recommendationDue(const Facts& f) {
    // Nothing is near an end the engine does not know yet.
    if (f.duration <= 0) return false;
    const bool hasRecommendations = f.isMovie || f.wantsRecommendations;
    const bool listAtItsEnd = f.hasRecommendList && hasRecommendations && f.isLastEpisode;
    // Without a trailer time the end point is the duration.
    const qint64 endPoint = f.trailerStart > 0 ? f.trailerStart : f.duration;
    if (f.skipTitleTrailer && listAtItsEnd && f.position + kLeadMs > endPoint) return true;
    if (!f.skipTitleTrailer && listAtItsEnd && f.position + kLeadMs > f.duration) return true;
    return f.isMovie && f.position + kLeadMs > f.duration;
}

}  // namespace ProgressTips
