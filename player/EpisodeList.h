#pragma once

#include "foundation/KVideo.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// The list shown beside the playing video and what follows from it: the
// order of the current episode, the recommendations taking the list's place
// after its last episode, and the episode that plays next.
class EpisodeList {
public:
    using List = QList<KVideoPtr>;

    const List& current() const { return m_current; }
    void setCurrent(const List& list) { m_current = list; }
    const List& recommendations() const { return m_recommendations; }
    void setRecommendations(const List& list) { m_recommendations = list; }
    // The current video also gets a recommendation list beside its episodes.
    bool wantsRecommendations() const { return m_wantsRecommendations; }
    void setWantsRecommendations(bool wants) { m_wantsRecommendations = wants; }
    // The current list is a real episode list.
    bool isLongVideo() const { return m_isLongVideo; }
    void setIsLongVideo(bool isLong) { m_isLongVideo = isLong; }
    // The attribute object of the last recommendation reply.
    QVariantMap guessYoulikeAttribute() const { return m_guessYoulikeAttribute; }
    void setGuessYoulikeAttribute(const QVariantMap& attribute) { m_guessYoulikeAttribute = attribute; }
    // Order of the current episode in its album.
    qint64 videoOrder() const { return m_videoOrder; }
    void setVideoOrder(qint64 order) { m_videoOrder = order; }

    // Order of `tvId` in the current list; -1 when it is not there.
    qint64 orderOf(const QString& tvId) const;
    // The episode `tvId` completed: after the last one of a list that has
    // recommendations, the recommendations become the list. True when they did.
    bool completeEpisode(const QString& tvId);
    // The entry to follow `tvId`: the next by order, the first after the last
    // (from the recommendations when there are any).
    static KVideoPtr nextEpisode(const QString& tvId, const List& currentList, const List& recommendList);
    KVideoPtr nextEpisode(const QString& tvId) const { return nextEpisode(tvId, m_current, m_recommendations); }

private:
    List m_current;
    List m_recommendations;
    bool m_wantsRecommendations = false;
    bool m_isLongVideo = false;
    QVariantMap m_guessYoulikeAttribute;
    qint64 m_videoOrder = 1;
};
