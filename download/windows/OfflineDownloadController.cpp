/*
 * Runs the offline download page: it builds the views, asks the download source for a filtered and
 * sorted list, and turns clicks, notifications and progress reports into source calls and view
 * changes. The filter and sort buttons hold the query state; getDownloadList reads them into
 * m_list, and reloadTable then shows that list, with fillRow drawing each row that has a view.
 * Ticked records live apart in m_selected as copies, so ticks can be drawn again after a reload.
 * Row numbers mean positions in m_list and lose their meaning once it is replaced, so click
 * handlers look the row up from the clicked widget.
 */
#include "download/windows/OfflineDownloadController.h"

#include "download/windows/DownloadFormats.h"
#include "download/windows/DownloadThemeManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"

#include <QEvent>
#include <QFileInfo>
#include <QScrollBar>

namespace {

// The page lays its parts out again whenever the main window resizes it.
class ResizeWatcher : public QObject {
public:
    // The callback is called without a null check, so it must be set.
    ResizeWatcher(QObject* parent, std::function<void()> onResize) : QObject(parent), m_onResize(std::move(onResize)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // The callback runs before the watched widget handles the event, but Qt has already given
        // the widget its new size, so width() and height() are current. The event is then passed
        // on rather than swallowed.
        if (e->type() == QEvent::Resize) m_onResize();
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_onResize;
};

constexpr int kBarHeight = 40;
constexpr int kHeaderHeight = 30;
constexpr int kIntroduceHeight = 230;

bool isSignedInMember() {
    // The user is held in a local, so the null test and the isMember() call look at the same one.
    const auto user = currentUser();
    return isSignedIn.load() && user && user->isMember();
}

}  // namespace

OfflineDownloadController::OfflineDownloadController(OfflineDownloadSource& source, DownloadThemeManager& theme,
                                                     DownloadWindowServices services, Hooks hooks, QObject* parent)
    : QObject(parent), m_source(source), m_theme(theme), m_services(std::move(services)), m_hooks(std::move(hooks)) {
    // The rest of the code calls now() without a check, so an empty hook is replaced before its
    // first use on the next line.
    if (!m_hooks.now) m_hooks.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_dateJustAgo = m_hooks.now();
    // The views must exist before the timer, observers and theme call below, because their
    // callbacks use the view pointers directly.
    buildViews();
    // The third value is the filter type: 0 for status and 1 for category, which is how
    // handleFilterItemClicked picks the button to update. Id 9 is the "全部" status, also used when
    // counting downloads per category.
    m_statusItems = {{QStringLiteral("全部"), 9, 0}, {QStringLiteral("已完成"), 6, 0}, {QStringLiteral("未完成"), 5, 0}};
    m_categoryItems = prepareAllDownloadCategroyFilter();
    // The tip stays for half a second after the pointer leaves a speed button. Entering another
    // one within that time stops the timer, so the tip moves instead of flickering.
    m_hideTipTimer.setSingleShot(true);
    m_hideTipTimer.setInterval(500);
    connect(&m_hideTipTimer, &QTimer::timeout, this, [this] { m_speedTips->hide(); });
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(kHideDownloadFilterPopup, this, [this](const Notification&) { checkToHideFilterView(); });
    center.addObserver(kSpeedDownloadMouseEntered, this, [this](const Notification& n) { showSpeedDownloadTips(n); });
    center.addObserver(kSpeedDownloadMouseExited, this, [this](const Notification&) {
        qInfo("SpeedDownloadButtonDelegate hideSpeedDownloadTips");
        m_hideTipTimer.start();
    });
    // Scrolling hides the tip at once, since its position was worked out from where the button
    // stood.
    center.addObserver(kScrollOfflineTable, this, [this](const Notification&) { m_speedTips->hide(); });
    // This ends in reloadTable with m_list still empty, so the page starts in its empty state
    // until setDataWithNeedsDisplay loads the list.
    changeThemeStyle();
}

// Observers go first, so that no notification can reach a callback whose views are already
// deleted. Deleting m_root also deletes the views created as its children.
OfflineDownloadController::~OfflineDownloadController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    delete m_root;
}

void OfflineDownloadController::buildViews() {
    m_root = new OfflineDownloadView;
    m_root->resize(1000, 600);
    m_speedView = new OfflineDownloadBackgroundView(m_root);
    m_header = new OfflineDownloadHeaderView(m_root);
    m_table = new DownloadTableView(m_root);
    m_introduce = new DownloadIntroduceView(m_root);
    m_filterView = new FilterDropdownView(m_root);
    m_filterView->hide();
    m_speedTips = new SpeedDownloadTipsView(m_root);
    m_speedTips->hide();
    // The address is asked for on each call, not stored, and an unset hook gives an empty QUrl.
    m_speedTips->pageToOpen = [this] { return m_hooks.speedUpPage ? m_hooks.speedUpPage() : QUrl(); };

    m_speedView->showFilterPopup = [this](bool status) { showFilterPopup(status); };
    m_speedView->hideFilterPopup = [this] { checkToHideFilterView(); };
    m_speedView->hideMainWindowPopups = [this] {
        if (m_hooks.hideMainWindowPopups) m_hooks.hideMainWindowPopups();
    };
    connect(m_speedView->settingImg, &CheckBox::clicked, this, [this] { downloadSettingButtonClicked(); });
    // Above the bar, which the empty page's introduction hides: the user of an
    // older product meets the page empty.
    m_importButton = new ColorTextButton(QStringLiteral("导入旧版离线视频"), m_root);
    m_importButton->setNormalColor(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    m_importButton->setHoverColor(QColor(69, 176, 0));
    m_importButton->hide();
    connect(m_importButton, &ColorTextButton::clicked, this, [this] {
        if (m_hooks.showImportWindow) m_hooks.showImportWindow();
    });
    // The popup only reports a choice; the button state and the reload are handled here, so the
    // filter buttons stay the one source for getDownloadList.
    m_filterView->handleFilterItemClicked = [this](const FilterChoice& c) { handleFilterItemClicked(c); };
    m_filterView->checkToHideFilterView = [this] { checkToHideFilterView(); };
    m_table->onFillRow = [this](int row) { fillRow(row); };
    m_table->onDoubleClick = [this](int row) { didDoubleClickFolderRow(row); };
    m_table->onMouseDown = [this] {
        if (m_hooks.hideMainWindowPopups) m_hooks.hideMainWindowPopups();
    };
    connect(m_header->selectAllFilmCheckBox, &CheckBox::clicked, this, [this] { selectAll(); });
    connect(m_header->batchBeginButton, &PopupButton::clicked, this, [this] { arrayBeginDown(); });
    connect(m_header->batchPauseButton, &PopupButton::clicked, this, [this] { arrayPause(); });
    connect(m_header->batchDeleteButton, &PopupButton::clicked, this, [this] { arrayDelete(); });
    connect(m_header->sortByNameButton, &PopupButton::clicked, this, [this] { sortByNameButtonClicked(); });
    connect(m_header->sortByDataButton, &PopupButton::clicked, this, [this] { sortByDataButtonClicked(); });
    // The watcher is a child of the controller, not of the page. Since m_root was resized before
    // the filter was installed, the first layout has to be called by hand.
    m_root->installEventFilter(new ResizeWatcher(this, [this] { layoutViews(); }));
    layoutViews();
}

// Places all parts from the size of m_root. At 1000 x 600 the bar takes y 0 to 40, the header 40
// to 70 and the table the remaining 530. Heights and offsets are held at 0 or more for a very low
// window.
void OfflineDownloadController::layoutViews() {
    const int w = m_root->width(), h = m_root->height();
    m_speedView->setGeometry(0, 0, w, kBarHeight);
    m_header->setGeometry(0, kBarHeight, w, kHeaderHeight);
    m_table->setGeometry(0, kBarHeight + kHeaderHeight, w, std::max(0, h - kBarHeight - kHeaderHeight));
    // The introduction sits 120 above the bottom edge, or 160 when the header is hidden: at height
    // 600 its top is 600 - 120 - 230 = 250, or 210. Header visibility must therefore be settled
    // before this runs.
    const int bottomUp = m_header->isHidden() ? 160 : 120;
    m_introduce->setGeometry(0, std::max(0, h - bottomUp - kIntroduceHeight), w, kIntroduceHeight);
    m_importButton->setGeometry(w - 420, (kBarHeight - 20) / 2, 110, 20);
    m_importButton->raise();
}

// The row colours are set in fillRow, so the table is reloaded after the fixed parts have taken
// the theme.
void OfflineDownloadController::changeThemeStyle() {
    m_introduce->changeThemeStyle(m_theme);
    m_table->changeThemeStyle(m_theme);
    m_speedView->changeThemeStyle(m_theme);
    m_root->changeThemeStyle(m_theme);
    m_header->changeThemeStyle(m_theme);
    m_filterView->changeThemeStyle(m_theme);
    m_speedTips->changeThemeStyle(m_theme);
    reloadTable();
}

// ---- the list

void OfflineDownloadController::getDownloadList() {
    // A category id is an index into categoryNames(), and the last index is the "other" category,
    // which the source is told about by a separate flag. With 10 names, id 9 sets it.
    const int categoryId = m_speedView->categoryFilterButton->filterItem().selecteId;
    const bool other = categoryId == int(DownloadText::categoryNames().size()) - 1;
    const int status = m_speedView->statusFilterButton->filterItem().selecteId;
    // The button that shows its arrow image is the active sort: 0 is by name, 1 by date. The
    // direction must come from that same button, as the inactive one is reset to false.
    const int sortItem = m_header->sortByNameButton->shouldShowImage() ? 0 : 1;
    const bool ascending =
        sortItem == 1 ? m_header->sortByDataButton->directionState() : m_header->sortByNameButton->directionState();
    // Only m_list changes here. Callers must follow with reloadTable, or the table keeps its old
    // row count.
    m_list = m_source.downloadList(status, categoryId, sortItem, ascending, other);
}

void OfflineDownloadController::refreshDiskAndSpeed() {
    m_speedView->diskSize->setTitle(DownloadText::diskUse(m_source.allDownloadVideoSize()));
    // Only the idle text is set here. A running speed is written by recordProgressed; a speed
    // below 1 is cut to 0 and counts as idle.
    if (qint64(m_source.averageDownloadSpeed()) == 0) m_speedView->avraButton->setTitle(QStringLiteral("暂无任务"));
}

// Full refresh from the source. It leaves m_selected alone, and fillRow ticks the rows again from
// it, so callers that remove records must take them out of the selection themselves.
void OfflineDownloadController::setDataWithNeedsDisplay() {
    m_importButton->setVisible(m_hooks.olderDownloadsExist && m_hooks.olderDownloadsExist());
    m_list.clear();
    getDownloadList();
    refreshDiskAndSpeed();
    reloadTable();
}

// Shows m_list as it stands without asking the source. It decides between table and introduction,
// then lays out, then sets the row count.
void OfflineDownloadController::reloadTable() {
    const bool empty = m_list.isEmpty();
    if (!empty) {
        // The first non-empty list ends the welcome state. If the list is emptied later, the page
        // says there are no tasks and keeps the bar and header.
        isNewVersionRun.store(false);
        m_header->show();
        m_speedView->show();
        m_introduce->hide();
    } else {
        m_introduce->show();
        const bool first = isNewVersionRun.load();
        m_introduce->setWelcomeIndexText(first ? QStringLiteral("欢迎使用\"离线\"功能") : QStringLiteral("暂无离线任务"));
        m_header->setVisible(!first);
        m_speedView->setVisible(!first);
    }
    // This has to follow the visibility changes above, because the height of the introduction
    // depends on whether the header is hidden.
    layoutViews();
    // The rows in view are filled as the table gives them their views.
    m_table->setRowCount(int(m_list.size()));
}

// Returns -1 when the album has no group row, which is also how fillRow tells a single record from
// a member of a group.
int OfflineDownloadController::groupRowOf(const QString& albumId) const {
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list[i].isGroup && m_list[i].group.albumId == albumId) return i;
    return -1;
}

void OfflineDownloadController::fillRow(int row) {
    DownloadTableCellView* cell = m_table->viewAtRow(row);
    // A view can come for a row of the last list while a new one is being laid out.
    if (!cell || row >= m_list.size()) return;
    // Colours alternate by position over groups and records alike: rows 0, 2, 4 take the even
    // colour.
    cell->setRowColor(row % 2 ? m_theme.celloddbackgroundColor : m_theme.cellEvenbackgroundColor);
    const OfflineRow& e = m_list[row];
    if (e.isGroup) {
        // Both branches set the visibility of the controls they do not share, so a view filled
        // earlier for the other kind of row shows nothing left over.
        for (QWidget* w : {static_cast<QWidget*>(cell->dateView), static_cast<QWidget*>(cell->fileSizeView),
                           static_cast<QWidget*>(cell->pauseButton), static_cast<QWidget*>(cell->deleteButton),
                           static_cast<QWidget*>(cell->downloadProgress), static_cast<QWidget*>(cell->speedButton)})
            w->hide();
        cell->countView->show();
        cell->downloadMoreButton->show();
        cell->fileNameView->setTextContent(e.group.albumName);
        cell->countView->setTextContent(
            DownloadText::groupCount(e.group.videoType, e.group.containVideosCount, e.group.totalCount));
        // A group is ticked when as many of its records are selected as it contains, for example 3
        // of 3. The tick is worked out anew on each fill, so it is right for groups that had no
        // view when the selection changed.
        cell->selectButton->setChecked(selectedCountOfAlbum(e.group.albumId) == e.group.containVideosCount);
    } else {
        const OfflineRecord& r = e.record;
        cell->countView->hide();
        cell->downloadMoreButton->hide();
        for (QWidget* w : {static_cast<QWidget*>(cell->dateView), static_cast<QWidget*>(cell->fileSizeView),
                           static_cast<QWidget*>(cell->pauseButton), static_cast<QWidget*>(cell->deleteButton),
                           static_cast<QWidget*>(cell->downloadProgress)})
            w->show();
        // Hidden on every fill. The next progress report shows it again if the record is
        // downloading and the user is not a signed-in member.
        cell->speedButton->hide();
        const bool grouped = groupRowOf(r.albumId) >= 0;
        cell->fileNameView->setTextContent(grouped ? QStringLiteral(" -%1").arg(r.tvName) : r.tvName);
        cell->fileNameView->setToolTip(r.tvName);
        cell->dateView->setTextContent(DownloadText::addDate(r.addTime));
        cell->fileSizeView->setTextContent(DownloadText::recordSize(r.fileLen));
        cell->downloadProgress->setValue(DownloadText::rowProgress(r.fileLen, r.downloadLen));
        cell->downloadProgress->setDownloadState(r.currentStatus, r.failureText);
        cell->selectButton->setChecked(selectionHas(r));
    }
    cell->changeThemeStyle(m_theme);
    // The row's controls act on this row.
    for (ControlButton* b : {cell->pauseButton, cell->deleteButton, cell->downloadMoreButton, cell->speedButton})
        disconnect(b, &PopupButton::clicked, this, nullptr);
    // Old connections are cut before new ones are made, as a view can be filled more than once and
    // one click would then run its handler several times. The lambdas keep the button rather than
    // the row number, and the handlers find the row when the click comes.
    disconnect(cell->selectButton, &CheckBox::clicked, this, nullptr);
    connect(cell->pauseButton, &PopupButton::clicked, this, [this, b = cell->pauseButton] { controlButtonClicked(b); });
    connect(cell->deleteButton, &PopupButton::clicked, this, [this, b = cell->deleteButton] { deleteRow(b); });
    connect(cell->downloadMoreButton, &PopupButton::clicked, this,
            [this, b = cell->downloadMoreButton] { downloadMoreButtonClicked(b); });
    connect(cell->speedButton, &PopupButton::clicked, this, [this, b = cell->speedButton] { speedDownload(b); });
    connect(cell->selectButton, &CheckBox::clicked, this, [this, b = cell->selectButton] { selectIt(b); });
}

// Both ids must match, since records of one album share albumId. Returns -1 when the record is not
// in the current list.
int OfflineDownloadController::indexOfRecord(const QString& albumId, const QString& tvid) const {
    for (int i = 0; i < m_list.size(); ++i)
        if (!m_list[i].isGroup && m_list[i].record.albumId == albumId && m_list[i].record.tvid == tvid) return i;
    return -1;
}

// ---- live updates

void OfflineDownloadController::recordProgressed(const QString& albumId, const QString& tvid, qint64 downloadLen,
                                                 qint64 fileLen) {
    // A download hidden by the current filter has no row here, and its report is dropped.
    const int row = indexOfRecord(albumId, tvid);
    if (row < 0) return;
    OfflineRecord& r = m_list[row].record;
    // The numbers go into m_list even when the row has no view, so that fillRow shows them when
    // the row comes into sight.
    r.downloadLen = downloadLen;
    r.fileLen = fileLen;
    const QDateTime now = m_hooks.now();
    // Limits how often the speed title changes. secsTo gives whole seconds, so a result of 1 is
    // not enough and 2 is. The time is shared by all records, whichever of them reports.
    if (m_dateJustAgo.secsTo(now) > 1) {
        m_speedView->avraButton->setTitle(DownloadText::averageSpeed(m_source.averageDownloadSpeed()));
        m_dateJustAgo = now;
    }
    DownloadTableCellView* cell = m_table->viewAtRow(row);
    if (!cell) return;
    // Speed-up is offered only while the record is downloading with a known size, and not to a
    // signed-in member.
    if (fileLen > 0 && r.currentStatus == kDownloadDownloading) cell->speedButton->setVisible(!isSignedInMember());
    cell->downloadProgress->setValue(DownloadText::liveProgress(fileLen, downloadLen));
    cell->fileSizeView->setTextContent(DownloadText::recordSize(fileLen));
}

void OfflineDownloadController::recordStatusChanged(const QString& albumId, const QString& tvid, int status,
                                                    const QString& failureText) {
    const int row = indexOfRecord(albumId, tvid);
    // Besides unknown records, this drops rows the table has not been given yet, when m_list is
    // already longer than the table.
    if (row < 0 || row >= m_table->numberOfRows()) return;
    m_list[row].record.currentStatus = status;
    m_list[row].record.failureText = failureText;
    if (DownloadTableCellView* cell = m_table->viewAtRow(row)) {
        cell->downloadProgress->setDownloadState(status, failureText);
        if (status == kDownloadCompleted) {
            cell->speedButton->hide();
            // speedDownload disabled this button. It is enabled again so that the view does not
            // carry the disabled state on to later use.
            cell->speedButton->setEnabled(true);
            // A finished download can change which categories have entries, so the choices are
            // counted again.
            refreshCategoryFilterItemsArray();
        } else if (status != kDownloadDownloading) {
            cell->speedButton->hide();
        }
    }
    refreshDiskAndSpeed();
}

// ---- row commands

void OfflineDownloadController::controlButtonClicked(QWidget* sender) {
    checkToHideFilterView();
    const int row = m_table->rowForView(sender);
    if (row < 0 || m_list[row].isGroup) return;
    // A copy, so the record stays valid if m_list is replaced while the command runs.
    const OfflineRecord r = m_list[row].record;
    auto* button = qobject_cast<ControlButton*>(sender);
    // The action follows the state held by the clicked button, not the status of the record: 1
    // pauses, 2 starts, 3 plays. A sender of another type gives 0 and does nothing.
    switch (button ? button->downloadState() : 0) {
    case 1:
        // Pausing ends a speed-up in progress as far as the button goes, so it can be pressed
        // again after the download resumes.
        if (DownloadTableCellView* cell = m_table->viewAtRow(row))
            if (!cell->speedButton->isEnabled()) cell->speedButton->setEnabled(true);
        m_source.pauseDownload(r);
        break;
    case 2: m_source.startDownload(r); break;
    case 3: playMovieInTableView(row); break;
    default: break;
    }
}

// Deletes one record. Group rows are ignored, and a finished download is deleted without a
// question if no confirm hook is set.
void OfflineDownloadController::deleteRow(QWidget* sender) {
    checkToHideFilterView();
    const int row = m_table->rowForView(sender);
    if (row < 0 || m_list[row].isGroup) return;
    const OfflineRecord r = m_list[row].record;
    // A finished download is the user's to keep: its file goes only when they agree.
    if (r.currentStatus == kDownloadCompleted && m_hooks.confirmDeleteFinished &&
        !m_hooks.confirmDeleteFinished(r.tvName))
        return;
    // The selection holds its own copy, so without this a deleted record would still count and be
    // sent with the next batch command.
    removeFromSelection(r);
    m_source.deleteDownload(r);
    // Counted after the deletion and before the reload: if the last record of the chosen category
    // is gone, the filter falls back to "全部" and the reload below already uses it.
    refreshCategoryFilterItemsArray();
    setDataWithNeedsDisplay();
    // Keeps the user near the place of the deleted row: deleting row 12 brings row 11 into view.
    if (row > 10) m_table->scrollRowToVisible(row - 1);
}

void OfflineDownloadController::didDoubleClickFolderRow(int row) {
    checkToHideFilterView();
    // The checks are made here because playMovieInTableView uses the row without testing it.
    if (row < 0 || row >= m_list.size() || m_list[row].isGroup) return;
    if (m_list[row].record.currentStatus == kDownloadCompleted) playMovieInTableView(row);
}

// The caller must pass a valid row that holds a record, not a group. The click log is sent whether
// or not a player service is set.
void OfflineDownloadController::playMovieInTableView(int row) {
    const OfflineRecord& r = m_list[row].record;
    const QVariantMap dic{{QStringLiteral("albumid"), r.albumId},
                          {QStringLiteral("tvid"), r.tvid},
                          {QStringLiteral("vid"), r.vid},
                          {QStringLiteral("channelid"), r.categoryId},
                          {QStringLiteral("area"), QString()},
                          {QStringLiteral("name"), r.tvName},
                          {QStringLiteral("filename"), QFileInfo(r.filePath).fileName()},
                          {QStringLiteral("tvIndex"), QStringLiteral("-1")},
                          {QStringLiteral("playsource"), QStringLiteral("058000000")}};
    if (m_services.playMovieByDic) m_services.playMovieByDic(dic);
    if (m_hooks.sendClickToPlayLog) m_hooks.sendClickToPlayLog();
}

void OfflineDownloadController::downloadMoreButtonClicked(QWidget* sender) {
    qInfo("DOWNLOAD MORE BUTTON CLICKED");
    checkToHideFilterView();
    const int row = m_table->rowForView(sender);
    if (row < 0 || !m_list[row].isGroup) return;
    const OfflineGroup& g = m_list[row].group;
    // Only types 1 and 2 have a key for the group's id below, so other groups do nothing.
    if (g.videoType != 1 && g.videoType != 2) return;
    QVariantMap dic{{QStringLiteral("videoType"), g.videoType},
                    {QStringLiteral("channelId"), QString::number(g.categoryId)},
                    {QStringLiteral("albumName"), g.albumName}};
    // The same field is sent under a different key by type: albumId for 1, sourceCode for 2.
    dic.insert(g.videoType == 1 ? QStringLiteral("albumId") : QStringLiteral("sourceCode"), g.albumId);
    if (m_hooks.downloadMore) m_hooks.downloadMore(dic);
}

void OfflineDownloadController::downloadSettingButtonClicked() {
    checkToHideFilterView();
    // The check box serves as a plain button, so its tick is removed after each click.
    m_speedView->settingImg->setChecked(false);
    if (m_hooks.showSettingWindow) m_hooks.showSettingWindow();
    // The page is reloaded after the settings hook returns, which also refreshes the disk figure.
    setDataWithNeedsDisplay();
}

// ---- speed-up

bool OfflineDownloadController::canTrySpeedDownload() const {
    // Asked by both the click handler and the tip, so the tip's text matches what a click will do.
    // Without a hook, no earlier trial is passed on.
    return DownloadText::canTrySpeedDownload(m_hooks.lastSpeedTrial ? m_hooks.lastSpeedTrial() : std::nullopt,
                                             m_hooks.now());
}

void OfflineDownloadController::speedDownload(QWidget* sender) {
    // Logged before any check, so clicks that lead to the purchase window are counted too.
    if (m_hooks.sendSpeedDownloadClickLog) m_hooks.sendSpeedDownloadClickLog();
    const int row = m_table->rowForView(sender);
    if (canTrySpeedDownload()) {
        DownloadTableCellView* cell = m_table->viewAtRow(row);
        if (!cell || m_list[row].isGroup) return;
        // The trial time is stored only once the row is known to hold a record with a view, so a
        // click that leads nowhere does not use up the trial.
        if (m_hooks.setLastSpeedTrial) m_hooks.setLastSpeedTrial(m_hooks.now());
        // The disabled state marks the trial as running, and showSpeedDownloadTips picks its text
        // by it. Pausing or completion enables the button again.
        cell->speedButton->setEnabled(false);
        m_speedTips->hide();
        m_source.speedDownload(m_list[row].record);
    } else if (m_services.showBuyVIPWindow) {
        m_services.showBuyVIPWindow(QStringLiteral("speed"), 4);
    }
}

void OfflineDownloadController::showSpeedDownloadTips(const Notification& n) {
    qInfo("SpeedDownloadButtonDelegate showSpeedDownloadTips");
    // Stops a hide still pending from the button just left, which would otherwise close the new
    // tip.
    m_hideTipTimer.stop();
    auto* button = qobject_cast<ControlButton*>(n.userInfo.value(QStringLiteral("SENDER")).value<QObject*>());
    if (!button) return;
    // The tip is a child of m_root, so the button's position inside its row is mapped to page
    // coordinates.
    const QRect frame(button->mapTo(m_root, QPoint(0, 0)), button->size());
    const int x = frame.x(), w = frame.width();
    // Placed above the button (the bottom-up frames of the tip's kinds).
    if (!button->isEnabled()) {
        // Each kind of tip ends 10 left of the button's right edge. For a button at x 700 and 80
        // wide, the tip runs from 590 to 770. A disabled button is tested first, because a running
        // trial comes before the question of a new one.
        m_speedTips->setGeometry(x + w - 190, frame.bottom() + 2, 180, 40);
        m_speedTips->setShowTextType(0);
    } else if (canTrySpeedDownload()) {
        m_speedTips->setGeometry(x + w - 250, frame.bottom() + 2, 240, 30);
        m_speedTips->setShowTextType(2);
    } else {
        m_speedTips->setGeometry(x + w - 190, frame.bottom() + 2, 180, 40);
        m_speedTips->setShowTextType(1);
    }
    m_speedTips->show();
    m_speedTips->raise();
}

// ---- filters

QList<FilterChoice> OfflineDownloadController::prepareAllDownloadCategroyFilter() {
    QList<FilterChoice> items{{QStringLiteral("全部"), 0, 1}};
    const QStringList& names = DownloadText::categoryNames();
    // Id 0 is the "全部" entry already in the list, so the names start at 1. A category is offered
    // only if it has at least one download of any status.
    for (int id = 1; id < names.size(); ++id)
        if (m_source.downloadCount(9, id, id == names.size() - 1) > 0) items.append({names[id], id, 1});
    return items;
}

// Rebuilds the category choices and drops a chosen category that no longer has downloads. It
// changes only the button; the delete commands reload the list right after it.
void OfflineDownloadController::refreshCategoryFilterItemsArray() {
    m_categoryItems = prepareAllDownloadCategroyFilter();
    const int current = m_speedView->categoryFilterButton->filterItem().selecteId;
    const bool present = std::any_of(m_categoryItems.begin(), m_categoryItems.end(),
                                     [current](const FilterChoice& c) { return c.selecteId == current; });
    if (!present) m_speedView->categoryFilterButton->setFilterItem({QStringLiteral("全部"), 0, 1});
}

void OfflineDownloadController::showFilterPopup(bool status) {
    FilterButton* button = status ? m_speedView->statusFilterButton : m_speedView->categoryFilterButton;
    const QList<FilterChoice>& items = status ? m_statusItems : m_categoryItems;
    m_filterView->reloadFitlerItems(items, button->filterItem().selecteId);
    double x = button->x() - 5;
    // A long category list is centred under its button, then moved 10 left. With the button at x
    // 300 and 80 wide and a background 400 wide, x is 300 - 160 - 10 = 130. Shorter lists start 5
    // left of the button.
    if (!status && items.size() > 6)
        x = button->x() - (m_filterView->backgroundSize(m_filterView->backgroundNumber()).width() - button->width()) / 2 - 10;
    // Below the filter bar, overlapping it by 10.
    const QPoint at = m_speedView->mapTo(m_root, QPoint(int(x), m_speedView->height() - 10));
    m_filterView->setGeometry(at.x(), at.y(), int(m_filterView->maxWidth()), int(m_filterView->maxHeight()));
    m_filterView->show();
    m_filterView->raise();
}

// Closes the popup and turns both filter arrows back. It does no harm when nothing is open, so
// commands can call it first without checking.
void OfflineDownloadController::checkToHideFilterView() {
    m_speedView->statusFilterButton->setDirectionState(false);
    m_speedView->categoryFilterButton->setDirectionState(false);
    m_filterView->hide();
}

void OfflineDownloadController::handleFilterItemClicked(const FilterChoice& item) {
    FilterButton* button = item.type == 1 ? m_speedView->categoryFilterButton : m_speedView->statusFilterButton;
    button->setDirectionState(false);
    // The choice must be on the button before needReloadData, because getDownloadList reads the
    // filter from there.
    button->setFilterItem(item);
    needReloadData();
    m_filterView->hide();
}

void OfflineDownloadController::needReloadData() {
    m_filterView->hide();
    if (m_header->selectAllFilmCheckBox->checked()) {
        m_header->selectAllFilmCheckBox->setChecked(false);
        m_selected.clear();
        m_header->setBatchButtonWhetherHidden(true);
    }
    // Records picked under the old filter may be absent from the new list, yet batch commands
    // would still act on them, so the selection is emptied before loading.
    m_selected.clear();
    getDownloadList();
    reloadTable();
    m_table->verticalScrollBar()->setValue(0);
}

// ---- sorting

void OfflineDownloadController::setSortButtonState(int item) {
    // Makes one sort active and flips its direction. The other is reset to false, so coming back
    // to it starts with true: the first click on name after a date sort gives A-Z, the next Z-A.
    SortButton* name = m_header->sortByNameButton;
    SortButton* date = m_header->sortByDataButton;
    if (item == 1) {
        name->setDirectionState(false);
        name->setShouldShowImage(false);
        date->setShouldShowImage(true);
        date->setDirectionState(!date->directionState());
    } else {
        date->setDirectionState(false);
        date->setShouldShowImage(false);
        name->setShouldShowImage(true);
        name->setDirectionState(!name->directionState());
        name->setTextContent(name->directionState() ? QStringLiteral("视频    首字母A-Z")
                                                    : QStringLiteral("视频    首字母Z-A"));
    }
}

void OfflineDownloadController::sortByNameButtonClicked() {
    checkToHideFilterView();
    // The state must change before the list is loaded, since the query takes its order from the
    // buttons. The selection is kept, as sorting does not change which records are listed.
    setSortButtonState(0);
    getDownloadList();
    reloadTable();
    m_table->verticalScrollBar()->setValue(0);
}

void OfflineDownloadController::sortByDataButtonClicked() {
    setSortButtonState(1);
    getDownloadList();
    reloadTable();
    m_table->verticalScrollBar()->setValue(0);
}

// ---- selection

bool OfflineDownloadController::selectionHas(const OfflineRecord& r) const {
    // Records are compared by identity through sameRecord, because m_selected holds copies and
    // m_list is rebuilt on each load.
    return std::any_of(m_selected.begin(), m_selected.end(), [&r](const OfflineRecord& s) { return s.sameRecord(r); });
}

void OfflineDownloadController::removeFromSelection(const OfflineRecord& r) {
    m_selected.removeIf([&r](const OfflineRecord& s) { return s.sameRecord(r); });
}

int OfflineDownloadController::selectedCountOfAlbum(const QString& albumId) const {
    return int(std::count_if(m_selected.begin(), m_selected.end(),
                             [&albumId](const OfflineRecord& s) { return s.albumId == albumId; }));
}

// Unticking one member unticks its group at once, while ticking waits until all members are
// selected. A group without a view needs nothing, as fillRow works its tick out again.
void OfflineDownloadController::setGroupSelection(const OfflineRecord& r, bool state) {
    const int groupRow = groupRowOf(r.albumId);
    if (groupRow < 0) return;
    DownloadTableCellView* cell = m_table->viewAtRow(groupRow);
    if (!cell) return;
    if (!state) cell->selectButton->setChecked(false);
    else if (selectedCountOfAlbum(r.albumId) == m_list[groupRow].group.containVideosCount)
        cell->selectButton->setChecked(true);
}

void OfflineDownloadController::updateSelectAllAndBatch() {
    const int groups = int(std::count_if(m_list.begin(), m_list.end(), [](const OfflineRow& r) { return r.isGroup; }));
    // Group rows are never in m_selected, so they are added to the count: one group of 3 plus 2
    // single records makes 6 rows, and 5 selected + 1 group = 6 ticks the box. An empty list
    // leaves it unticked.
    m_header->selectAllFilmCheckBox->setChecked(groups + m_selected.size() == m_list.size() && !m_list.isEmpty());
    // When rows are ticked one by one, the batch buttons appear from two records on.
    m_header->setBatchButtonWhetherHidden(m_selected.size() < 2);
}

void OfflineDownloadController::selectIt(QWidget* sender) {
    checkToHideFilterView();
    const int row = m_table->rowForView(sender);
    if (row < 0) return;
    auto* box = qobject_cast<CheckBox*>(sender);
    const bool checked = box && box->checked();
    if (m_list[row].isGroup) {
        const int members = m_list[row].group.containVideosCount;
        // The members of a group follow it directly: a group at row 4 with 3 members covers rows 5
        // to 7. The end of the list and the next group also stop the loop, should fewer be listed.
        for (int i = row + 1; i <= row + members && i < m_list.size(); ++i) {
            if (m_list[i].isGroup) break;
            if (DownloadTableCellView* cell = m_table->viewAtRow(i)) cell->selectButton->setChecked(checked);
            const OfflineRecord& r = m_list[i].record;
            if (checked) {
                // A record must be in the selection only once, or the counts behind the group and
                // select-all ticks would be too high.
                if (!selectionHas(r)) m_selected.append(r);
            } else {
                removeFromSelection(r);
            }
        }
    } else {
        const OfflineRecord& r = m_list[row].record;
        if (checked) {
            if (!selectionHas(r)) m_selected.append(r);
            // The record is added first, because setGroupSelection compares the selected count
            // with the size of the group.
            setGroupSelection(r, true);
        } else {
            setGroupSelection(r, false);
            removeFromSelection(r);
        }
    }
    updateSelectAllAndBatch();
}

void OfflineDownloadController::selectAll() {
    checkToHideFilterView();
    // The selection is built from nothing, so records ticked earlier do not appear twice.
    m_selected.clear();
    if (m_header->selectAllFilmCheckBox->checked()) {
        for (const OfflineRow& r : m_list)
            if (!r.isGroup) m_selected.append(r.record);
        // Unlike ticking by hand, select-all shows the batch buttons even for a single record.
        if (!m_list.isEmpty()) m_header->setBatchButtonWhetherHidden(false);
    } else {
        m_header->setBatchButtonWhetherHidden(true);
    }
    // The row ticks are not set here; the reload has fillRow draw them from m_selected.
    reloadTable();
}

// Clears only the box in the header; m_selected and the row ticks stay as they are.
void OfflineDownloadController::uncheckSelectAll() { m_header->selectAllFilmCheckBox->setChecked(false); }

void OfflineDownloadController::arrayBeginDown() {
    checkToHideFilterView();
    // The source also learns whether select-all is ticked. An empty selection sends nothing.
    if (!m_selected.isEmpty()) m_source.startDownloads(m_selected, m_header->selectAllFilmCheckBox->checked());
}

void OfflineDownloadController::arrayPause() {
    checkToHideFilterView();
    if (!m_selected.isEmpty()) m_source.pauseDownloads(m_selected, m_header->selectAllFilmCheckBox->checked());
}

void OfflineDownloadController::arrayDelete() {
    checkToHideFilterView();
    if (!m_selected.isEmpty()) {
        const auto isFinished = [](const OfflineRecord& r) { return r.currentStatus == kDownloadCompleted; };
        const qsizetype finished = std::count_if(m_selected.begin(), m_selected.end(), isFinished);
        // One finished record is named in the question; several are given as a number, so 3 gives
        // "3个已完成的视频". The count of 1 guarantees that find_if finds a record to read.
        const QString name = finished == 1 ? std::find_if(m_selected.begin(), m_selected.end(), isFinished)->tvName
                                           : QStringLiteral("%1个已完成的视频").arg(finished);
        if (finished > 0 && m_hooks.confirmDeleteFinished && !m_hooks.confirmDeleteFinished(name)) {
            // On refusal nothing is deleted, unfinished records included, and the selection stays
            // for another try.
            m_header->batchDeleteButton->setShowState(0);
            return;
        }
        // The select-all flag is read here, before the box is cleared below.
        m_source.deleteDownloads(m_selected, m_header->selectAllFilmCheckBox->checked());
        m_selected.clear();
    }
    m_header->selectAllFilmCheckBox->setChecked(false);
    m_header->setBatchButtonWhetherHidden(true);
    // As in deleteRow, the categories are counted after the deletion and before the reload, so an
    // emptied category is not queried again.
    refreshCategoryFilterItemsArray();
    setDataWithNeedsDisplay();
    m_header->batchDeleteButton->setShowState(0);
}
