/*
 * Shows play records (type 0) or favourites (type 1) in one panel, and hosts that panel in a
 * pop-up that hides itself after the pointer leaves. Data comes in through the callbacks in
 * HistoryPanelSources: a read stores the records, then refreshTable picks the list or an empty
 * state and rebuilds the rows. Row clicks come back as indexes into the stored list and go out
 * again through the callbacks or NotificationCenter. A change between empty and filled alters the
 * panel's height and is announced with HISTORYVIEWNEEDRESIZE.
 */
#include "mainwindow/HistoryPanel.h"

#include "foundation/AppGlobals.h"
#include "foundation/ReloginAddress.h"
#include "foundation/ServiceConfig.h"
#include "foundation/ThemeManager.h"
#include "mainwindow/HistoryPanelViews.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/MainWindowLog.h"
#include "platform/NotificationCenter.h"
#include "ui/CheckBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBottomHeight = 40;
constexpr int kTitleLength = 11;

// The hover colour %2 also serves the checked state, so three colours cover four states.
QString linkStyle(ThemeManager* theme) {
    return QStringLiteral("QPushButton { border: 0; background: transparent; color: %1; font-size: 12px; }"
                          "QPushButton:hover { color: %2; } QPushButton:pressed { color: %3; }"
                          "QPushButton:checked { color: %2; }")
        .arg(historyColour(theme, "HistoryMoreNormal", QColor(150, 150, 150)).name(),
             historyColour(theme, "HistoryMoreHover", QColor(63, 179, 79)).name(),
             historyColour(theme, "HistoryMorePush", QColor(50, 150, 60)).name());
}

}  // namespace

// Builds every child for both types and then hides what the type does not use. Nothing is read
// here: the panel stays in its waiting state until the first refreshTable. The sources argument
// has been moved from, so the body must use m_sources.
FavouriteAndPlayHistoryViewController::FavouriteAndPlayHistoryViewController(int type, HistoryPanelSources sources,
                                                                             ThemeManager* theme, QWidget* parent)
    : QFrame(parent), m_type(type), m_sources(std::move(sources)), m_theme(theme) {
    setObjectName(type == 0 ? "PlayHistoryPanel" : "FavouritePanel");
    resize(kWidth, kListHeight);
    m_viewSize = size();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);

    m_list = new HistoryRowList(theme, this);
    connect(m_list, &HistoryRowList::rowClicked, this, &FavouriteAndPlayHistoryViewController::playWithIndex);
    // The side button means something different per type: it deletes a play record but searches
    // for a favourite.
    connect(m_list, &HistoryRowList::sideClicked, this, [this](int row) {
        if (m_type == 0) deleteWithIndex(row);
        else searchWithIndex(row);
    });
    layout->addWidget(m_list, 1);

    m_none = new QLabel(this);
    // Under the empty state's picture, not over it.
    m_none->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_none->setContentsMargins(0, 0, 0, 22);
    m_none->hide();
    layout->addWidget(m_none, 1);

    // The indicator is outside the layout, so it is centred by hand for the list height. Its
    // animation doubles as the waiting flag that isWaiting reports.
    m_waiting = new WaitingIndicator(this);
    m_waiting->move((kWidth - m_waiting->width()) / 2, (kListHeight - m_waiting->height()) / 2);
    m_waiting->startAnimation();

    m_filteredEmpty = new QWidget(this);
    auto* filtered = new QVBoxLayout(m_filteredEmpty);
    auto* filteredText = new QLabel(QStringLiteral("过滤短视频后没有播放记录"), m_filteredEmpty);
    filteredText->setAlignment(Qt::AlignCenter);
    filteredText->setStyleSheet("color: #888;");
    auto* showAll = new QPushButton(QStringLiteral("查看全部"), m_filteredEmpty);
    showAll->setStyleSheet("QPushButton { border: 0; background: transparent; color: rgb(72,179,0); }");
    showAll->setCursor(Qt::PointingHandCursor);
    // Takes the same path as the check box, so the box, the stored setting and the rows change
    // together.
    connect(showAll, &QPushButton::clicked, this, [this] { filterVideosWithStatus(false); });
    filtered->addStretch(1);
    filtered->addWidget(filteredText);
    filtered->addWidget(showAll, 0, Qt::AlignHCenter);
    filtered->addStretch(1);
    m_filteredEmpty->hide();
    layout->addWidget(m_filteredEmpty, 1);

    m_bottom = new QWidget(this);
    m_bottom->setFixedHeight(kBottomHeight);
    auto* bar = new QHBoxLayout(m_bottom);
    bar->setContentsMargins(16, 0, 16, 0);
    m_more = new QPushButton(type == 1 ? QStringLiteral("查看更多收藏") : QStringLiteral("查看更多记录"), m_bottom);
    m_filter = new CheckBox(QStringLiteral("过滤短视频"), m_bottom);
    m_filter->setToolTip(QStringLiteral("过滤短视频播放记录，只看剧集"));
    m_filter->setVisible(type == 0);
    m_clear = new CheckBox(QStringLiteral("清空全部"), m_bottom);
    m_confirmMessage = new QLabel(type == 1 ? QStringLiteral("确定清空全部收藏?") : QStringLiteral("确定清空全部播放记录?"),
                                  m_bottom);
    m_confirm = new QPushButton(QStringLiteral("确认"), m_bottom);
    m_cancel = new QPushButton(QStringLiteral("取消"), m_bottom);
    // The element type is spelled out because the braces mix QPushButton and CheckBox pointers,
    // from which no common type would be deduced.
    for (QWidget* b : std::initializer_list<QWidget*>{m_more, m_filter, m_clear, m_confirm, m_cancel}) {
        b->setCursor(Qt::PointingHandCursor);
    }
    for (CheckBox* box : {m_filter, m_clear}) box->setFixedSize(96, 24);
    bar->addWidget(m_more);
    bar->addWidget(m_confirmMessage);
    bar->addStretch(1);
    bar->addWidget(m_filter);
    bar->addWidget(m_clear);
    bar->addWidget(m_confirm);
    bar->addWidget(m_cancel);
    layout->addWidget(m_bottom);
    connect(m_more, &QPushButton::clicked, this, &FavouriteAndPlayHistoryViewController::getMoreRecords);
    // The box works as a button: a click only opens the question, and setConfirming(false) takes
    // the tick away again.
    connect(m_clear, &CheckBox::clicked, this, [this] { setConfirming(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { setConfirming(false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        setConfirming(false);
        removeAllConfirmed();
    });
    connect(m_filter, &CheckBox::clicked, this, [this] { filterVideosWithStatus(m_filter->checked()); });
    // Has to come before setConfirming(false), which reads the box to decide whether "清空全部" is
    // shown. A missing callback counts as filter off.
    if (type == 0) m_filter->setChecked(m_sources.longVideoFilter && m_sources.longVideoFilter());
    setConfirming(false);

    // Runs last among the set-up steps because it styles the children without checking that they
    // exist.
    initThemeStyle();
    // Both observers are registered under this panel's pointer, which lets HistoryView::setPanel
    // remove them together.
    NotificationCenter::defaultCenter().addObserver(kThemeManagerShouldChangeTheme, this,
                                                    [this](const Notification&) { initThemeStyle(); });
    NotificationCenter::defaultCenter().addObserver("RECORD_DB_UPDATE_DONE", this,
                                                    [this](const Notification&) { recordDBUpdateDone(); });
}

// Types other than 0 and 1 give an empty, invalid address. Signed out, type 1 gives the www host
// plus "/u/fav" and the cookie is not used; signed in, that page is wrapped in an address built on
// the account host.
QUrl FavouriteAndPlayHistoryViewController::moreRecordsUrl(int type, bool signedIn, const QString& authCookie) {
    if (type != 0 && type != 1) return {};
    const QString page = ServiceConfig::instance().host(QStringLiteral("www")) +
                         (type == 1 ? QStringLiteral("/u/fav") : QStringLiteral("/u/record"));
    if (!signedIn) return QUrl(page);
    return ReloginAddress::make(ServiceConfig::instance().host(QStringLiteral("account")), page, authCookie);
}

// Asks with the stored filter setting, not the box, and lets an answer of unchanged length pass
// without a redraw.
void FavouriteAndPlayHistoryViewController::recordDBUpdateDone() {
    if (m_type != 0) return;
    readRecords(m_sources.longVideoFilter && m_sources.longVideoFilter(), true);
}

// Starts a read whose answer may come later or after the panel is gone, which the QPointer
// catches. Without a fetchRecords callback nothing happens and a waiting panel goes on waiting.
void FavouriteAndPlayHistoryViewController::readRecords(bool longVideosOnly, bool whenLengthChanged) {
    if (!m_sources.fetchRecords) return;
    // Numbers the reads so that only the latest one counts. If reads 1 and 2 are both open, answer
    // 1 is dropped because 1 is not 2, even when it arrives last; otherwise a quick filter change
    // could end up showing the old selection.
    const int asked = ++m_readsAsked;
    QPointer<FavouriteAndPlayHistoryViewController> self(this);
    m_sources.fetchRecords(longVideosOnly, [self, asked, whenLengthChanged](const QList<PlayRecordEntity>& records) {
        if (!self || asked != self->m_readsAsked) return;
        // The waiting check matters for a first answer with no records: 0 equals 0, and without it
        // the indicator would keep turning and the empty state would not appear.
        if (whenLengthChanged && !self->isWaiting() && records.size() == self->m_records.size()) return;
        self->setShowRecords(records);
        self->refreshTable();
    });
}

// Counts UTF-16 units: a name of 11 stays whole, one of 12 becomes its first 11 plus three dots.
QString FavouriteAndPlayHistoryViewController::rowTitle(const QString& name) {
    return name.size() > kTitleLength ? name.left(kTitleLength) + QStringLiteral("...") : name;
}

// A play time of 0 stands for watched to the end, and only then does hovering change the text.
QString FavouriteAndPlayHistoryViewController::recordStateText(const PlayRecordEntity& record, bool hovered) {
    if (record.videoPlayTime != 0) return QStringLiteral("继续观看");
    return hovered ? QStringLiteral("重新观看") : QStringLiteral("已看完");
}

// Both overloads fill the same keys, so the play callback can take either kind; playsource tells
// them apart.
QVariantMap FavouriteAndPlayHistoryViewController::playDictionary(const PlayRecordEntity& r) {
    return {{"albumid", r.albumId}, {"tvid", r.tvId},          {"vid", r.videoId},
            {"playsource", "038000000"}, {"channelid", r.categoryId}, {"name", r.tvName},
            {"area", ""},          {"purl", ""},                 {"ispurchase", int(r.isPurchase)}};
}

QVariantMap FavouriteAndPlayHistoryViewController::playDictionary(const FavouriteItem& f) {
    return {{"albumid", f.albumid}, {"tvid", f.tvid},           {"vid", f.vid},
            {"playsource", "040000000"}, {"channelid", f.categoryId}, {"name", f.tvName},
            {"area", ""},         {"purl", ""},                  {"ispurchase", int(f.isPurchase)}};
}

// Only stores the records, and ignores them in a favourites panel. The rows on screen stay as they
// were until refreshTable runs.
void FavouriteAndPlayHistoryViewController::setShowRecords(const QList<PlayRecordEntity>& records) {
    if (m_type == 0) m_records = records;
}

void FavouriteAndPlayHistoryViewController::setShowItems(const QList<FavouriteItem>& items) {
    if (m_type == 1) m_favourites = items;
}

bool FavouriteAndPlayHistoryViewController::isWaiting() const { return m_waiting->isAnimating(); }

// isVisible also depends on the parents, so the result is empty while the panel itself is not on
// screen, even in the empty state.
QString FavouriteAndPlayHistoryViewController::noneMessage() const { return m_none->isVisible() ? m_none->text() : QString(); }

// The row must be a valid index, since at() does not tolerate others.
HistoryRowLook FavouriteAndPlayHistoryViewController::rowLook(int row) const {
    HistoryRowLook look;
    if (m_type == 0) {
        const PlayRecordEntity& record = m_records.at(row);
        look.title = rowTitle(record.tvName);
        // Captures a copy of the record, so the text still works after m_records has been changed
        // or cleared.
        look.stateText = [record](bool hovered) { return recordStateText(record, hovered); };
        look.iconKey = HistoryRowLook::deviceImageKey(int(record.terminalId));
        look.sideNormalKey = QStringLiteral("HistoryDeleteNormal");
        look.sideHoverKey = QStringLiteral("HistoryDeleteHover");
        look.sideTip = QStringLiteral("删除");
        look.sideOnlyWhenHovered = true;
    } else {
        look.title = rowTitle(m_favourites.at(row).albumName);
        look.stateText = [](bool) { return QStringLiteral("立即观看"); };
        look.iconKey = QStringLiteral("FavouriteItemIconPush");
        look.iconHoverKey = QStringLiteral("FavouriteItemIconHover");
        look.sideNormalKey = QStringLiteral("FavouriteDetialNormal");
        look.sideHoverKey = QStringLiteral("FavouriteDetialHover");
        look.sideTip = QStringLiteral("搜索");
    }
    return look;
}

// Replaces all looks at once and in stored order, which keeps a clicked row number equal to the
// index in m_records or m_favourites.
void FavouriteAndPlayHistoryViewController::rebuildRows() {
    QList<HistoryRowLook> looks;
    looks.reserve(itemCount());
    for (int i = 0; i < itemCount(); ++i) looks.append(rowLook(i));
    m_list->setRows(std::move(looks));
}

// Ends the waiting state and chooses one of three views: the rows, the "filtered to nothing" hint
// for history with the filter on, or the bare empty state. The hint keeps the list height and
// leaves the bottom bar alone, so the filter can be switched off there; only the bare empty state
// hides the bar and shrinks the panel. Call it after every change to the stored lists.
void FavouriteAndPlayHistoryViewController::refreshTable() {
    const bool wasEmpty = m_empty;
    m_empty = false;
    m_waiting->stopAnimation();
    if (itemCount() > 0) {
        m_bottom->show();
        m_none->hide();
        m_filteredEmpty->hide();
        m_list->show();
        rebuildRows();
        resize(width(), kListHeight);
    } else if (m_type == 0 && m_filter->checked()) {
        m_none->hide();
        m_filteredEmpty->show();
        m_list->hide();
        resize(width(), kListHeight);
    } else {
        m_list->hide();
        m_filteredEmpty->hide();
        m_bottom->hide();
        m_none->setText(m_type == 1 ? QStringLiteral("您还没有收藏任何视频") : QStringLiteral("您还没有播放记录"));
        m_none->show();
        m_empty = true;
        resize(width(), kEmptyHeight);
    }
    m_viewSize = size();
    update();
    // Only the bare empty state has the other height, so a refresh from rows to rows posts
    // nothing, while going into or out of that state does.
    if (m_empty || wasEmpty) NotificationCenter::defaultCenter().post("HISTORYVIEWNEEDRESIZE");
}

// The range check covers a click that arrives for a row the stored list no longer has.
void FavouriteAndPlayHistoryViewController::playWithIndex(int row) {
    if (row < 0 || row >= itemCount() || !m_sources.play) return;
    m_sources.play(m_type == 0 ? playDictionary(m_records.at(row)) : playDictionary(m_favourites.at(row)));
}

// Searches for the full album name, not the title shortened by rowTitle.
void FavouriteAndPlayHistoryViewController::searchWithIndex(int row) {
    if (m_type != 1 || row < 0 || row >= itemCount()) return;
    NotificationCenter::defaultCenter().post(
        "SEARCHFROMSUGGESTVIEW", nullptr,
        {{"keyWord", m_favourites.at(row).albumName}, {"searchSource", QStringLiteral("9")}});
}

void FavouriteAndPlayHistoryViewController::deleteWithIndex(int row) {
    if (row < 0 || row >= itemCount()) return;
    if (m_type == 0) {
        // Taken out as a copy first, because the callback still needs the record after it has left
        // the list.
        const PlayRecordEntity record = m_records.takeAt(row);
        if (m_sources.deleteRecord) m_sources.deleteRecord(record);
        refreshTable();
        return;
    }
    // The row goes 0.3 s later, whatever the service answers.
    const FavouriteItem item = m_favourites.at(row);
    if (m_sources.unsubscribe) m_sources.unsubscribe(item);
    QPointer<FavouriteAndPlayHistoryViewController> self(this);
    // Finds the item by its two ids because indexes can shift during the wait. With rows 1 and 2
    // removed in quick succession, the second item has moved to index 1 by the time its own timer
    // fires. If the item is already gone, only the refresh happens.
    auto removeRow = [self, albumId = item.albumid, tvId = item.tvid] {
        if (!self) return;
        for (int i = 0; i < self->m_favourites.size(); ++i) {
            if (self->m_favourites.at(i).albumid == albumId && self->m_favourites.at(i).tvid == tvId) {
                self->m_favourites.removeAt(i);
                break;
            }
        }
        self->refreshTable();
    };
    // singleShot is dropped along with its context object, but a supplied timer knows nothing of
    // the panel, so removeRow checks self for itself.
    if (m_sources.startTimer) m_sources.startTimer(300, removeRow);
    else QTimer::singleShot(300, this, removeRow);
}

// Empties the panel at once without waiting for an outcome from the callback. Clearing both lists
// is harmless, as the setters fill just the one that belongs to the type.
void FavouriteAndPlayHistoryViewController::removeAllConfirmed() {
    if (m_type == 1 && m_sources.deleteAllFavourites) m_sources.deleteAllFavourites();
    if (m_type == 0 && m_sources.deleteAllRecords) m_sources.deleteAllRecords();
    m_records.clear();
    m_favourites.clear();
    refreshTable();
}

// The box is set before setConfirming reads it, and the setting is stored before the read, so a
// later recordDBUpdateDone asks with the same filter.
void FavouriteAndPlayHistoryViewController::filterVideosWithStatus(bool longVideosOnly) {
    if (m_type != 0) return;
    m_filter->setChecked(longVideosOnly);
    if (m_sources.setLongVideoFilter) m_sources.setLongVideoFilter(longVideosOnly);
    setConfirming(false);
    readRecords(longVideosOnly);
}

void FavouriteAndPlayHistoryViewController::getMoreRecords() {
    if (!m_sources.moreRecordsUrl || !m_sources.openInBrowser) return;
    const QUrl url = m_sources.moreRecordsUrl(m_type);
    if (url.isValid()) m_sources.openInBrowser(url);
}

// Switches the bottom bar between its normal buttons and the question. For history the normal bar
// shows the filter either way, and "清空全部" only while the filter is off; favourites show no filter.
// During the question only the message and its two buttons remain.
void FavouriteAndPlayHistoryViewController::setConfirming(bool confirming) {
    m_more->setVisible(!confirming);
    m_clear->setVisible(!confirming);
    m_filter->setVisible(!confirming && m_type == 0 && !m_filter->checked());
    if (m_type == 0 && !confirming && m_filter->checked()) {
        // Checked, the filter hides "清空全部" and stays for the next opening.
        m_filter->setVisible(true);
        m_clear->setVisible(false);
    }
    if (!confirming) m_clear->setChecked(false);
    m_confirmMessage->setVisible(confirming);
    m_confirm->setVisible(confirming);
    m_cancel->setVisible(confirming);
}

// Runs at construction and on each theme notification. Without a theme the images stay null and
// paintEvent falls back to a plain fill.
void FavouriteAndPlayHistoryViewController::initThemeStyle() {
    if (m_theme) {
        m_backImage = m_theme->imageForKey(m_type == 0 ? QStringLiteral("History") : QStringLiteral("Favourite"));
        m_backNoneImage = m_theme->imageForKey(m_type == 0 ? QStringLiteral("HistoryNone") : QStringLiteral("FavouriteNone"));
    }
    const QString links = linkStyle(m_theme);
    for (QPushButton* b : {m_more, m_confirm, m_cancel}) b->setStyleSheet(links);
    lookLikeFilter(m_filter, m_theme);
    lookLikeTrash(m_clear, m_theme);
    m_waiting->setColour(historyColour(m_theme, "HistoryMoreNormal", QColor(150, 150, 150)));
    const QColor text = historyColour(m_theme, "HistoryMoreNormal", QColor(150, 150, 150));
    m_confirmMessage->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(text.name()));
    m_none->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(text.name()));
    m_list->themeChanged();
    update();
}

void FavouriteAndPlayHistoryViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The height tells which state refreshTable chose: kListHeight for rows or the filter hint,
    // anything else for the empty picture. A new height needs a matching choice here.
    const QImage& image = height() == kListHeight ? m_backImage : m_backNoneImage;
    if (!image.isNull()) {
        p.drawImage(rect(), image);
    } else {
        p.fillRect(rect(), QColor(32, 32, 32));
    }
}

HistoryView::HistoryView(QWidget* parent) : QFrame(parent) {
    setObjectName("HistoryView");
    hide();
}

// Raising the count makes a hide that leaveEvent has already scheduled out of date, as there is no
// timer to cancel.
void HistoryView::enterEvent(QEnterEvent* event) {
    // Back in time: the pending hide is off.
    ++m_leaveCount;
    // The lists behind the pop-up stop answering the pointer meanwhile.
    isCellHoverEnabled = false;
    QFrame::enterEvent(event);
}

void HistoryView::leaveEvent(QEvent* event) {
    isCellHoverEnabled = true;
    QFrame::leaveEvent(event);
    // Each leave remembers its own number. If it is 5 and the pointer returns, the count becomes 6
    // and the timer's check of 5 against 6 leaves the view open; a further leave starts a full new
    // delay as 7.
    const quint64 leave = ++m_leaveCount;
    QPointer<HistoryView> self(this);
    auto checkToHide = [self, leave] {
        if (self && self->m_leaveCount == leave) self->hide();
    };
    if (m_startTimer) m_startTimer(kHideDelayMs, checkToHide);
    else QTimer::singleShot(kHideDelayMs, this, checkToHide);
}

// Takes the panel as a child, which makes this view its owner, and adopts its size. The new panel
// must not be the current one, because the current one is queued for deletion. Null just removes
// what is there.
void HistoryView::setPanel(FavouriteAndPlayHistoryViewController* panel) {
    if (m_panel) {
        // A replaced panel hears nothing more while it waits to go.
        NotificationCenter::defaultCenter().removeObserver(m_panel);
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_panel = panel;
    if (!panel) return;
    panel->setParent(this);
    panel->move(0, 0);
    resize(panel->size());
    // Needed because setParent hides a widget, even one that was visible before.
    panel->show();
}

void HistoryView::hideEvent(QHideEvent* event) {
    // Hover is switched back on here as well, so the lists behind do not stay unresponsive if the
    // view is hidden while the pointer is still inside.
    isCellHoverEnabled = true;
    QFrame::hideEvent(event);
    NotificationCenter::defaultCenter().post("HISTORYVIEWHIDDEN", this);
}
