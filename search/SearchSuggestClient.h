#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// One entry of the suggestion list: a keyword to search, or a video to play.
struct SearchSuggestion {
    enum class Kind { Keyword, Video };
    Kind kind = Kind::Keyword;
    QString name;
    QString aid;  // keyword: its id for the usage event
    QString albumId, tvId, vid, channelId;  // video

    // The play source of a video picked from the list: that of a search
    // result, since the player starts nothing without one.
    static inline const QString kPlaySource = QStringLiteral("3");
    // The video's play dictionary.
    QVariantMap playDictionary() const;
    bool operator==(const SearchSuggestion&) const = default;
};

// Asks the service for the suggestions of a typed word. Only the reply to the
// newest word is delivered; older ones are dropped. Main thread.
class SearchSuggestClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 10;

    explicit SearchSuggestClient(QObject* parent = nullptr);

    using Done = std::function<void(const QString& keyword, const QList<SearchSuggestion>& suggestions)>;
    void fetch(const QString& keyword, Done done);
    // Forgets the word asked last: its reply is dropped.
    void cancel() { ++m_generation; }

    static QUrl suggestUrl(const QString& keyword);
    // Entries without a name, and videos without album and episode ids, are
    // left out.
    static QList<SearchSuggestion> parse(const QByteArray& body);

private:
    quint64 m_generation = 0;
};
