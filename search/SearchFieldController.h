#pragma once

#include "search/SearchPopupView.h"
#include "search/SearchSuggestClient.h"

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QToolButton>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class KWLog;
class QWidget;
class RecentSearches;
class ThemeManager;
class UserDefaults;

// Where a search came from, as the usage event and the result page carry it.
namespace SearchSource {
inline const QString kField = QStringLiteral("1");       // Enter or the search button
inline const QString kSuggestion = QStringLiteral("2");  // a keyword of the suggestion list
inline const QString kHotWord = QStringLiteral("3");
inline const QString kRecent = QStringLiteral("4");
inline const QString kFavourite = QStringLiteral("9");   // the favourites panel
}  // namespace SearchSource

// The title bar's search field: the channel's hint word in grey, search on
// Enter or the button, the suggestion drop-down while typing, the hot and
// recent searches when the field is empty, and the debug codes that switch
// the user default "isMixerDebugModel". Main thread.
class SearchFieldController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDebugDefaultsKey = "isMixerDebugModel";

    SearchFieldController(RecentSearches& recent, UserDefaults& defaults, QObject* parent = nullptr);
    ~SearchFieldController() override;

    // The field and its button, for the title bar.
    QWidget* view() const { return m_view; }
    QLineEdit* field() const { return m_field; }
    QToolButton* searchButton() const { return m_button; }
    SearchPopupView* suggestView() const { return m_suggestView; }
    SearchPopupView* historyView() const { return m_historyView; }
    // Shown while the debug mode is on.
    QLabel* debugMark() const { return m_debugMark; }
    SearchSuggestClient& suggestClient() { return m_client; }
    // The drop-downs are children of this widget (the main window's content),
    // placed under the field.
    void setPopupParent(QWidget* parent);

    void setHintWord(const QString& word);
    QString hintWord() const { return m_hintWord; }
    void setHotWords(const QStringList& words);
    QStringList hotWords() const { return m_hotWords; }
    // The codes typed into the field that switch the debug mode on and off;
    // read from "search.json" of the resources unless set.
    void setDebugCodes(const QString& on, const QString& off);
    bool isMixerDebugModel() const;

    // Unless the search page is on top: the hint word in grey and no focus.
    void resetSearchField();
    // The field's click (Enter or the button): searches the field's word, or
    // the hint word when the field is empty.
    void searchFieldClicked();
    // "SEARCHFROMSUGGESTVIEW": "keyWord", "searchSource", optional "pos".
    void searchFromSuggestView(const QVariantMap& userInfo);
    void saveRecentSearchData();

    void showHistoryView();
    void showSuggestions(const QString& keyword, const QList<SearchSuggestion>& suggestions);
    // True when one of the drop-downs was shown (the main window then
    // resets the field).
    bool hidePopups();
    bool isPopupShown() const;
    QList<SearchSuggestion> suggestions() const { return m_suggestions; }

    // A suggestion, hot word or recent search chosen by its row (from 0).
    void chooseSuggestion(int index);
    void chooseHotWord(int index);
    void chooseRecent(int index);
    void deleteRecent(int index);
    // Clears every recent search once the user confirms.
    void clearRecent();

    void applyTheme(ThemeManager& theme);

    // Wiring.
    void setUsageLog(KWLog* log) { m_log = log; }
    void setResultPageOpener(std::function<void(const QString& keyword, const QString& source)> opener) {
        m_openResults = std::move(opener);
    }
    void setPlayTarget(std::function<void(const QVariantMap&)> target) { m_play = std::move(target); }
    void setSearchPageOnTop(std::function<bool()> test) { m_searchPageOnTop = std::move(test); }
    // Before a search: the main window's other pop-ups close and the offline page is left.
    void setBeforeSearch(std::function<void()> hook) { m_beforeSearch = std::move(hook); }
    // Asks before all recent searches go; the custom alert unless replaced.
    void setClearConfirmer(std::function<bool()> confirmer) { m_confirmClear = std::move(confirmer); }

Q_SIGNALS:
    void searched(const QString& keyword, const QString& source, const QString& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runSearch(const QString& keyword, const QString& source, const QString& pos);
    bool handleDebugCode(const QString& word);
    void textEdited(const QString& text);
    void placePopup(SearchPopupView* popup);
    void postChoice(const QString& word, const QString& source, int index);
    void updateDebugMark();

    RecentSearches& m_recent;
    UserDefaults& m_defaults;
    SearchSuggestClient m_client;
    QPointer<QWidget> m_view;
    QPointer<QLineEdit> m_field;
    QPointer<QToolButton> m_button;
    QPointer<QLabel> m_debugMark;
    QPointer<SearchPopupView> m_suggestView;
    QPointer<SearchPopupView> m_historyView;
    QPointer<QWidget> m_popupParent;
    QString m_hintWord;
    QStringList m_hotWords;
    QString m_debugOn;
    QString m_debugOff;
    QList<SearchSuggestion> m_suggestions;
    KWLog* m_log = nullptr;
    std::function<void(const QString&, const QString&)> m_openResults;
    std::function<void(const QVariantMap&)> m_play;
    std::function<bool()> m_searchPageOnTop;
    std::function<void()> m_beforeSearch;
    std::function<bool()> m_confirmClear;
};
