/*
 * Works out list positions through KVideoLookup, where the last entry's order equals the list's
 * size.
 */
#include "player/EpisodeList.h"

#include "player/PlayModels.h"

qint64 EpisodeList::orderOf(const QString& tvId) const { return KVideoLookup::findVideoOrder(m_current, tvId); }

bool EpisodeList::completeEpisode(const QString& tvId) {
    if (!m_wantsRecommendations || m_current.isEmpty() || m_recommendations.isEmpty()) return false;
    if (orderOf(tvId) != m_current.size()) return false;
    // The recommendations are used up by the move, so completing the new list's last episode does
    // not swap again.
    m_current = m_recommendations;
    m_recommendations.clear();
    m_isLongVideo = false;
    return true;
}

KVideoPtr EpisodeList::nextEpisode(const QString& tvId, const List& currentList, const List& recommendList) {
    const qint64 order = KVideoLookup::findVideoOrder(currentList, tvId);
    const qint64 count = currentList.size();
    // In a list of 12, order 5 gives 6, while 12 or an unknown id gives 1.
    const qint64 next = (order == -1 || order == count) ? 1 : order + 1;
    if (next < 0) return nullptr;
    const List& searched = (!recommendList.isEmpty() && next == 1) ? recommendList : currentList;
    return KVideoLookup::findVideo(searched, quint64(next));
}
