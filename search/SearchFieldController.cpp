/*
 * Runs the search field with its two drop-downs, one for suggestions and one for hot words and
 * recent searches. Typing goes to textEdited(), which fetches suggestions or, for blank text,
 * shows the history. Return and the button lead through searchFieldClicked() to runSearch(),
 * whereas words picked from a drop-down are posted as a notification that the controller itself
 * observes and then passes to runSearch(). That method is the one place where a word joins the
 * recent searches and the results open. The drop-downs exist only after setPopupParent(); until
 * then the methods that show them do nothing.
 */
#include "search/SearchFieldController.h"

#include "foundation/AlertHook.h"
#include "foundation/ThemeManager.h"
#include "logging/KWLog.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "search/RecentSearches.h"
#include "search/SearchLog.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

constexpr int kFieldWidth = 240;
constexpr int kFieldHeight = 26;
// Equal to the limit in RecentSearches, so a word that fits the field is kept there whole.
constexpr int kMaxKeywordLength = 100;
const QString kSearchFromSuggestView = QStringLiteral("SEARCHFROMSUGGESTVIEW");

// Section indexes of the drop-downs.
constexpr int kHotSection = 0;
constexpr int kRecentSection = 1;

}  // namespace

SearchFieldController::SearchFieldController(RecentSearches& recent, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_recent(recent), m_defaults(defaults) {
    // Made without a parent: whoever puts the view into a window owns it from then on, and the
    // destructor deletes it only if nobody did.
    m_view = new QWidget();
    m_view->setObjectName(QStringLiteral("SearchView"));
    auto* line = new QHBoxLayout(m_view);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    m_debugMark = new QLabel(QStringLiteral("调试"), m_view);
    m_debugMark->setObjectName(QStringLiteral("SearchDebugMark"));
    m_debugMark->setStyleSheet(QStringLiteral("color: #ff5a36; font-size: 11px; padding-right: 6px;"));
    line->addWidget(m_debugMark);
    m_field = new QLineEdit(m_view);
    m_field->setObjectName(QStringLiteral("SearchField"));
    m_field->setFixedSize(kFieldWidth, kFieldHeight);
    m_field->setMaxLength(kMaxKeywordLength);
    m_field->setClearButtonEnabled(false);
    line->addWidget(m_field);
    m_button = new QToolButton(m_view);
    m_button->setObjectName(QStringLiteral("SearchButton"));
    m_button->setText(QStringLiteral("搜索"));
    m_button->setFixedHeight(kFieldHeight);
    m_button->setCursor(Qt::PointingHandCursor);
    line->addWidget(m_button);

    connect(m_field, &QLineEdit::returnPressed, this, &SearchFieldController::searchFieldClicked);
    connect(m_button, &QToolButton::clicked, this, &SearchFieldController::searchFieldClicked);
    // textEdited comes from the user's typing only, not from setText(), so the controller can fill
    // the field itself without starting a fetch.
    connect(m_field, &QLineEdit::textEdited, this, &SearchFieldController::textEdited);
    m_field->installEventFilter(this);

    QFile config(Bundle::main().pathForResource(QStringLiteral("search.json")));
    // If the file can't be opened or lacks the codes, both stay empty, and handleDebugCode() never
    // matches an empty code.
    if (config.open(QIODevice::ReadOnly)) {
        const QJsonObject o = QJsonDocument::fromJson(config.readAll()).object();
        m_debugOn = o.value(QLatin1String("debugOnCode")).toString();
        m_debugOff = o.value(QLatin1String("debugOffCode")).toString();
    }
    updateDebugMark();

    NotificationCenter::defaultCenter().addObserver(kSearchFromSuggestView, this, [this](const Notification& n) {
        searchFromSuggestView(n.userInfo);
    });
}

SearchFieldController::~SearchFieldController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    delete m_suggestView.data();
    delete m_historyView.data();
    if (m_view && !m_view->parent()) delete m_view.data();
}

void SearchFieldController::setPopupParent(QWidget* parent) {
    m_popupParent = parent;
    // A second call replaces the drop-downs. The new ones are not given the theme's palette here,
    // so applyTheme() has to follow.
    for (SearchPopupView* popup : {m_suggestView.data(), m_historyView.data()}) delete popup;
    m_suggestView = new SearchPopupView(parent);
    m_suggestView->setObjectName(QStringLiteral("SearchSuggestView"));
    m_historyView = new SearchPopupView(parent);
    m_historyView->setObjectName(QStringLiteral("SearchHistoryView"));
    connect(m_suggestView, &SearchPopupView::rowChosen, this, [this](int, int row) { chooseSuggestion(row); });
    connect(m_historyView, &SearchPopupView::rowChosen, this, [this](int section, int row) {
        if (section == kHotSection) chooseHotWord(row);
        else chooseRecent(row);
    });
    // The section is ignored: a deleted row is taken as an index into the recent searches, so hot
    // words must not offer deletion.
    connect(m_historyView, &SearchPopupView::rowDeleted, this, [this](int, int row) { deleteRecent(row); });
    connect(m_historyView, &SearchPopupView::actionClicked, this, [this](int) { clearRecent(); });
}

void SearchFieldController::setHintWord(const QString& word) {
    m_hintWord = word;
    m_field->setPlaceholderText(word);
}

void SearchFieldController::setHotWords(const QStringList& words) { m_hotWords = words; }

void SearchFieldController::setDebugCodes(const QString& on, const QString& off) {
    m_debugOn = on;
    m_debugOff = off;
}

bool SearchFieldController::isMixerDebugModel() const {
    return m_defaults.boolForKey(QString::fromLatin1(kDebugDefaultsKey));
}

void SearchFieldController::updateDebugMark() { m_debugMark->setVisible(isMixerDebugModel()); }

void SearchFieldController::resetSearchField() {
    // While the search page is on top the field keeps its word; without the callback it is cleared
    // every time.
    if (m_searchPageOnTop && m_searchPageOnTop()) return;
    m_field->clear();
    m_field->setPlaceholderText(m_hintWord);
    m_field->clearFocus();
}

void SearchFieldController::searchFieldClicked() {
    QString word = m_field->text().trimmed();
    // A blank field searches for the hint word shown as its placeholder; with no hint either,
    // nothing happens.
    if (word.isEmpty()) word = m_hintWord.trimmed();
    if (word.isEmpty()) return;
    if (handleDebugCode(word)) return;
    // Position "0" stands for a word not picked from a list, as list rows count from 1.
    runSearch(word, SearchSource::kField, QStringLiteral("0"));
}

bool SearchFieldController::handleDebugCode(const QString& word) {
    // Only what is typed into this field switches the mode.
    bool on;
    if (!m_debugOn.isEmpty() && word == m_debugOn) on = true;
    else if (!m_debugOff.isEmpty() && word == m_debugOff) on = false;
    else return false;
    // Stored first, because updateDebugMark() reads the mode back from the defaults. A code ends
    // here: it is neither searched for nor added to the recent searches.
    m_defaults.setObject(on, QString::fromLatin1(kDebugDefaultsKey));
    qCInfo(lcSearch) << "mixer debug mode" << (on ? "on" : "off");
    updateDebugMark();
    m_field->clear();
    hidePopups();
    return true;
}

void SearchFieldController::searchFromSuggestView(const QVariantMap& userInfo) {
    // Cut to the field's own limit, so the word searched is the one the field shows.
    const QString word = userInfo.value(QStringLiteral("keyWord")).toString().trimmed().left(kMaxKeywordLength);
    const QString source = userInfo.value(QStringLiteral("searchSource")).toString();
    const QString pos = userInfo.contains(QStringLiteral("pos")) ? userInfo.value(QStringLiteral("pos")).toString()
                                                                 : QStringLiteral("0");
    hidePopups();
    m_field->setText(word);
    if (word.isEmpty()) return;
    runSearch(word, source, pos);
}

void SearchFieldController::runSearch(const QString& keyword, const QString& source, const QString& pos) {
    // The check in textEdited() wouldn't stop a late reply for this very word, since the field
    // still holds it, so the pending fetch is cancelled or the suggestions could open over the
    // results.
    m_client.cancel();
    hidePopups();
    if (m_beforeSearch) m_beforeSearch();
    m_field->setText(keyword);
    m_recent.add(keyword);
    if (m_openResults) m_openResults(keyword, source);
    if (m_log) m_log->sendSearchLogWithSearchsource(source, pos, keyword);
    Q_EMIT searched(keyword, source, pos);
}

void SearchFieldController::saveRecentSearchData() { m_recent.save(); }

void SearchFieldController::textEdited(const QString& text) {
    const QString word = text.trimmed();
    if (word.isEmpty()) {
        m_client.cancel();
        showHistoryView();
        return;
    }
    // The reply may come after the controller is gone, so the callback holds a guarded pointer and
    // tests it.
    QPointer<SearchFieldController> self(this);
    m_client.fetch(word, [self](const QString& keyword, const QList<SearchSuggestion>& suggestions) {
        // A reply for a word the field no longer holds is not shown.
        if (!self || self->m_field->text().trimmed() != keyword) return;
        self->showSuggestions(keyword, suggestions);
    });
}

void SearchFieldController::showSuggestions(const QString&, const QList<SearchSuggestion>& suggestions) {
    if (!m_suggestView) return;
    // Kept in the order of the rows, since chooseSuggestion() uses the row number as an index into
    // this list.
    m_suggestions = suggestions;
    if (m_historyView) m_historyView->hide();
    SearchPopupView::Section section;
    for (const SearchSuggestion& s : suggestions) {
        const bool video = s.kind == SearchSuggestion::Kind::Video;
        section.rows.append({s.name, video ? QStringLiteral("▶") : QString(), false});
    }
    m_suggestView->setSections({section});
    if (section.rows.isEmpty()) {
        m_suggestView->hide();
        return;
    }
    placePopup(m_suggestView);
}

void SearchFieldController::showHistoryView() {
    if (!m_historyView) return;
    if (m_suggestView) m_suggestView->hide();
    SearchPopupView::Section hot{QStringLiteral("热门搜索"), QString(), {}};
    for (const QString& word : m_hotWords) hot.rows.append({word, QString(), false});
    SearchPopupView::Section recent{QStringLiteral("搜索历史"), QStringLiteral("清空"), {}};
    for (const QString& word : m_recent.items()) recent.rows.append({word, QString(), true});
    // The order fixes the section numbers that rowChosen reports: hot words 0, recent searches 1.
    m_historyView->setSections({hot, recent});
    if (m_historyView->isEmpty()) {
        m_historyView->hide();
        return;
    }
    placePopup(m_historyView);
}

void SearchFieldController::placePopup(SearchPopupView* popup) {
    QWidget* parent = popup->parentWidget();
    if (!parent) return;
    popup->setFixedWidth(m_field->width() + m_button->width());
    popup->adjustSize();
    // The point goes through window coordinates, so the field and the drop-down's parent must be
    // in the same window. With the field at (300, 10) and 26 high, the point is (300, 38); for a
    // parent at (0, 30) in the window that becomes (300, 8).
    const QPoint below = m_field->mapTo(m_field->window(), QPoint(0, m_field->height() + 2));
    popup->move(parent->mapFrom(parent->window(), below));
    popup->raise();
    popup->show();
}

bool SearchFieldController::hidePopups() {
    // Read before hiding, so the caller learns whether there was anything to close.
    const bool shown = isPopupShown();
    if (m_suggestView) m_suggestView->hide();
    if (m_historyView) m_historyView->hide();
    return shown;
}

bool SearchFieldController::isPopupShown() const {
    return (m_suggestView && m_suggestView->isVisible()) || (m_historyView && m_historyView->isVisible());
}

// Sends a picked row round through the notification centre to searchFromSuggestView(), with its
// position counted from 1: row 0 becomes "1".
void SearchFieldController::postChoice(const QString& word, const QString& source, int index) {
    NotificationCenter::defaultCenter().post(kSearchFromSuggestView, nullptr,
                                             {{QStringLiteral("keyWord"), word},
                                              {QStringLiteral("searchSource"), source},
                                              {QStringLiteral("pos"), QString::number(index + 1)}});
}

void SearchFieldController::chooseSuggestion(int index) {
    if (index < 0 || index >= m_suggestions.size()) return;
    const SearchSuggestion chosen = m_suggestions.at(index);
    const QString pos = QString::number(index + 1);
    // A video is played directly: no search runs and nothing joins the recent searches. Other
    // kinds are logged and searched by name.
    if (chosen.kind == SearchSuggestion::Kind::Video) {
        if (m_log) m_log->sendSuggestLogWithType(QStringLiteral("2"), chosen.name, pos, chosen.tvId);
        hidePopups();
        resetSearchField();
        if (m_play) m_play(chosen.playDictionary());
        return;
    }
    if (m_log) m_log->sendSuggestLogWithType(QStringLiteral("3"), chosen.name, pos, chosen.aid);
    postChoice(chosen.name, SearchSource::kSuggestion, index);
}

void SearchFieldController::chooseHotWord(int index) {
    if (index < 0 || index >= m_hotWords.size()) return;
    postChoice(m_hotWords.at(index), SearchSource::kHotWord, index);
}

void SearchFieldController::chooseRecent(int index) {
    // items() returns a copy, so the word passed on stays valid while the search it starts moves
    // it to the front of the real list.
    const QStringList items = m_recent.items();
    if (index < 0 || index >= items.size()) return;
    postChoice(items.at(index), SearchSource::kRecent, index);
}

void SearchFieldController::deleteRecent(int index) {
    const QStringList items = m_recent.items();
    // The range test comes first so that at() is never called with a bad index; a failure is only
    // reported to the log.
    const bool found = index >= 0 && index < items.size() && m_recent.remove(items.at(index));
    if (m_log) m_log->sendDeleteSearchHistoryLogWithDeleType(QStringLiteral("1"), !found);
    // After a deletion the later rows move up, so the list is drawn again to keep row numbers and
    // indexes in step.
    showHistoryView();
}

void SearchFieldController::clearRecent() {
    // A set m_confirmClear answers in place of the alert; from the alert only 1000 counts as yes.
    const bool confirmed = m_confirmClear ? m_confirmClear() : showCustomAlert(QStringLiteral("确定要清空搜索历史吗？"),
                                                                              QString(), QStringLiteral("取消"),
                                                                              QStringLiteral("确定"), 2) == 1000;
    if (!confirmed) return;
    m_recent.clear();
    if (m_log) m_log->sendDeleteSearchHistoryLogWithDeleType(QStringLiteral("0"), false);
    showHistoryView();
}

bool SearchFieldController::eventFilter(QObject* watched, QEvent* event) {
    // Focus opens the history on entering the field, and a mouse press opens it again when the
    // field already has focus but the drop-down was closed. If a click brings both events, the
    // second finds it open and does nothing.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)) {
        if (m_field->text().trimmed().isEmpty() && !isPopupShown()) showHistoryView();
    }
    return QObject::eventFilter(watched, event);
}

void SearchFieldController::applyTheme(ThemeManager& theme) {
    // Any theme but this one gets the dark colours.
    const bool light = theme.currentThemeName() == QLatin1String("WhiteTheme");
    SearchPopupView::Palette palette =
        light ? SearchPopupView::Palette{QColor(0xff, 0xff, 0xff), QColor(0x33, 0x33, 0x33), QColor(0x99, 0x99, 0x99),
                                         QColor(0xf0, 0xf3, 0xf0), QColor(0xdd, 0xdd, 0xdd)}
              : SearchPopupView::Palette{QColor(0x2b, 0x2b, 0x2e), QColor(0xdd, 0xdd, 0xdd), QColor(0x88, 0x88, 0x88),
                                         QColor(0x3a, 0x3a, 0x3e), QColor(0x44, 0x44, 0x48)};
    for (SearchPopupView* popup : {m_suggestView.data(), m_historyView.data()}) {
        if (popup) popup->setPalette(palette);
    }
    const QString field = light ? QStringLiteral("background: #f2f2f2; color: #333333; border: 1px solid #dddddd;")
                                : QStringLiteral("background: #1f1f22; color: #eeeeee; border: 1px solid #3a3a3e;");
    m_field->setStyleSheet(QStringLiteral("QLineEdit { %1 border-radius: 3px; padding: 0 8px; }").arg(field));
    m_button->setStyleSheet(
        QStringLiteral("QToolButton { background: #00be06; color: white; border: none; padding: 0 10px; }"));
}
