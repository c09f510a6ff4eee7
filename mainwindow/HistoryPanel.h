#pragma once

#include "history/FavouriteItem.h"
#include "history/PlayRecordEntity.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class CheckBox;
class HistoryRowList;
struct HistoryRowLook;
class QLabel;
class QPushButton;
class ThemeManager;
class WaitingIndicator;

// What the history and favourites panel reaches: the play-record store, the
// favourites service, the player and the browser. app/ hands the real ones
// to the main window; tests record.
struct HistoryPanelSources {
    using Records = QList<PlayRecordEntity>;
    using Favourites = QList<FavouriteItem>;
    // The records of the signed-in flag (long videos only or not); the read
    // runs on a worker and the answer arrives on the main thread.
    std::function<void(bool longVideosOnly, std::function<void(Records)>)> fetchRecords;
    std::function<void(std::function<void(Favourites)>)> fetchFavourites;
    std::function<void(const PlayRecordEntity&)> deleteRecord;
    std::function<void()> deleteAllRecords;
    std::function<void(const FavouriteItem&)> unsubscribe;
    std::function<void()> deleteAllFavourites;
    std::function<void(const QVariantMap&)> play;
    std::function<void(const QUrl&)> openInBrowser;
    // The complete list on the website (0 play history, 1 favourites).
    std::function<QUrl(int type)> moreRecordsUrl;
    std::function<void(bool)> setLongVideoFilter;
    std::function<bool()> longVideoFilter;
    // Runs the panel's delayed steps (a QTimer when empty).
    std::function<void(int ms, std::function<void()>)> startTimer;
};

// One panel of the pop-up: type 0 play history, type 1 favourites. Entering
// or leaving its empty state it posts "HISTORYVIEWNEEDRESIZE" for the pop-up
// to take viewSize. A list
// state of 329 points and an empty state of 140; a bottom bar with the
// complete list, "清空全部" confirmed inline and, for play history, the filter
// of short videos.
class FavouriteAndPlayHistoryViewController : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kListHeight = 329;
    static constexpr int kEmptyHeight = 140;

    FavouriteAndPlayHistoryViewController(int type, HistoryPanelSources sources, ThemeManager* theme,
                                          QWidget* parent = nullptr);

    int showType() const { return m_type; }
    void setShowRecords(const QList<PlayRecordEntity>& records);
    void setShowItems(const QList<FavouriteItem>& items);
    int itemCount() const { return m_type == 0 ? int(m_records.size()) : int(m_favourites.size()); }
    void refreshTable();
    QSize viewSize() const { return m_viewSize; }
    bool isEmptyState() const { return m_empty; }
    // The panel waits for its list, its indicator turning.
    bool isWaiting() const;
    QList<PlayRecordEntity> showRecords() const { return m_records; }
    QString noneMessage() const;

    // Row operations (the rows call them; tests too).
    void playWithIndex(int row);
    void searchWithIndex(int row);
    void deleteWithIndex(int row);
    void removeAllConfirmed();
    void filterVideosWithStatus(bool longVideosOnly);
    void getMoreRecords();
    // Reads the records (long videos only, or all) and shows them. The reads
    // run on the pool and may answer out of turn: only the newest is taken.
    // `whenLengthChanged`: a list already shown is kept when as long.
    void readRecords(bool longVideosOnly, bool whenLengthChanged = false);

    // The rules of the rows.
    static QVariantMap playDictionary(const PlayRecordEntity& record);
    static QVariantMap playDictionary(const FavouriteItem& item);
    static QString rowTitle(const QString& name);
    static QString recordStateText(const PlayRecordEntity& record, bool hovered);
    // The complete list on the website: through the account service's
    // re-login page while signed in (the address and cookie appended as they are).
    static QUrl moreRecordsUrl(int type, bool signedIn, const QString& authCookie);
    // Records merged from the service: the list is read again and replaced
    // when its length changed.
    void recordDBUpdateDone();

    void initThemeStyle();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();
    HistoryRowLook rowLook(int row) const;
    void setConfirming(bool confirming);

    int m_type;
    HistoryPanelSources m_sources;
    ThemeManager* m_theme = nullptr;  // not owned; outlives the panel
    QList<PlayRecordEntity> m_records;
    int m_readsAsked = 0;
    QList<FavouriteItem> m_favourites;
    QSize m_viewSize;
    bool m_empty = false;
    QImage m_backImage;
    QImage m_backNoneImage;
    HistoryRowList* m_list = nullptr;
    QLabel* m_none = nullptr;
    QWidget* m_filteredEmpty = nullptr;
    QWidget* m_bottom = nullptr;
    QPushButton* m_more = nullptr;
    CheckBox* m_clear = nullptr;
    CheckBox* m_filter = nullptr;
    WaitingIndicator* m_waiting = nullptr;
    QLabel* m_confirmMessage = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The pop-up under the title bar's history and favourites buttons.
class HistoryView : public QFrame {
    Q_OBJECT
public:
    explicit HistoryView(QWidget* parent);
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    // Replaces the panel (the previous one goes).
    void setPanel(FavouriteAndPlayHistoryViewController* panel);
    FavouriteAndPlayHistoryViewController* panel() const { return m_panel; }
    // It hides itself this long after the pointer left it, unless the pointer came back.
    static constexpr int kHideDelayMs = 3000;
    // Runs the delayed hide (a QTimer when empty).
    void setTimerStarter(std::function<void(int ms, std::function<void()>)> startTimer) {
        m_startTimer = std::move(startTimer);
    }

protected:
    // Posts "HISTORYVIEWHIDDEN".
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void(int ms, std::function<void()>)> m_startTimer;
    quint64 m_leaveCount = 0;
    int m_type = -1;
    QPointer<FavouriteAndPlayHistoryViewController> m_panel;
};
