/*
 * Builds and paints the widgets of the offline list: a bar with the filters, a header with the
 * sort and batch buttons, and a scrolling table of row widgets. The table keeps row widgets only
 * near the visible part; scrolling, resizing and a new row count all lead to placeRows, which
 * drops the far rows, creates the missing ones and has the owner fill each through onFillRow. User
 * actions go out through std::function callbacks or NotificationCenter posts, so the widgets hold
 * no download data. Colours and images are set once in the constructors and replaced by each
 * widget's changeThemeStyle.
 */
#include "download/windows/DownloadFonts.h"
#include "download/windows/OfflinePageViews.h"

#include "download/windows/DownloadThemeManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/Extensions.h"
#include "foundation/ThemeManager.h"
#include "platform/NotificationCenter.h"
#include "ui/KWScroller.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace {


// The six images go in as unticked normal, hover and pressed, then ticked normal, hover and
// pressed. Their names are the prefix plus a fixed ending, so "od_" loads "od_unSelected",
// "od_unSelectedHover" and so on.
void setCheckImages(CheckBox* box, const QString& prefix) {
    box->setUnCheckImage(loadImage(prefix + "unSelected"), loadImage(prefix + "unSelectedHover"),
                         loadImage(prefix + "unSelectedDown"), loadImage(prefix + "selete"),
                         loadImage(prefix + "seleteHover"), loadImage(prefix + "seleteDown"));
}

}  // namespace

// ---- DownloadItemView

DownloadItemView::DownloadItemView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void DownloadItemView::changeThemeStyle(const DownloadThemeManager& t) {
    m_normal = t.cellNormalText;
    m_hover = t.cellHoverText;
    update();
}

void DownloadItemView::paintEvent(QPaintEvent*) {
    // A state other than 0 or 1 works as a way to blank the text without losing it.
    if (m_text.isEmpty() || (m_state != 0 && m_state != 1)) return;
    QPainter p(this);
    p.setFont(pixelFont(12));
    p.setPen(m_state == 0 ? m_normal : m_hover);
    const QFontMetricsF fm(p.font());
    // The text box starts 1 pixel in and is as high as the font, centred in the row; text wider
    // than width() - 1 ends in an ellipsis.
    p.drawText(QRectF(1, (height() - fm.height()) / 2, width() - 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(m_text, Qt::ElideRight, width() - 1));
}

// ---- DownloadTableCellView

DownloadTableCellView::DownloadTableCellView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    selectButton = new CheckBox(this);
    selectButton->setTitle(QString());
    setCheckImages(selectButton, QStringLiteral("od_"));
    selectButton->setChecked(false);
    fileNameView = new DownloadItemView(this);
    countView = new DownloadItemView(this);
    dateView = new DownloadItemView(this);
    fileSizeView = new DownloadItemView(this);
    downloadProgress = new CustomProgressIndicator(this);
    pauseButton = new ControlButton(this);
    deleteButton = new ControlButton(this);
    downloadMoreButton = new ControlButton(this);
    speedButton = new ControlButton(this);
    deleteButton->setDownloadState(5);
    pauseButton->setDownloadState(1);
    speedButton->setDownloadState(6);
    speedButton->hide();
    // pauseButton has to exist by now, as the indicator is handed its pointer here.
    downloadProgress->setDelegate(pauseButton);
    downloadMoreButton->setDownloadState(4);
    downloadMoreButton->setTextContent(QStringLiteral("离线更多视频"));
}

// Columns on the left grow with the row, while the buttons hang from the right edge. At a width of
// 1000 the name column is 250 wide, so progressX is 306, the size starts at 526 and the date fills
// 616 to 766, just where speedButton begins. countView and downloadProgress share one place, and
// downloadMoreButton spans the places of pauseButton and deleteButton, so the code that fills a
// row decides which of them are shown.
void DownloadTableCellView::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    const int mid = (h - 24) / 2;
    selectButton->setGeometry(16, (h - 20) / 2, 20, 20);
    fileNameView->setGeometry(46, 0, nameColumnWidth(w), h);
    const int right = w - 24;
    const int progressX = 46 + nameColumnWidth(w) + 10;
    countView->setGeometry(progressX, 0, 200, h);
    downloadProgress->setGeometry(progressX, mid, 200, 24);
    fileSizeView->setGeometry(progressX + 220, 0, 80, h);
    dateView->setGeometry(progressX + 310, 0, 150, h);
    deleteButton->setGeometry(right - 60, mid, 60, 24);
    pauseButton->setGeometry(right - 130, mid, 64, 24);
    downloadMoreButton->setGeometry(right - 130, mid, 130, 24);
    speedButton->setGeometry(right - 210, mid, 74, 24);
}

QList<QWidget*> DownloadTableCellView::parts() const {
    return {fileNameView, fileSizeView, countView, dateView, pauseButton, downloadMoreButton, deleteButton, speedButton};
}

void DownloadTableCellView::highlight() {
    if (!isCellHoverEnabled.load()) return;
    // isHidden reads the indicator's own flag, not whether it is on screen. A row whose progress
    // bar was hidden when it was filled leaves its delete button as it was.
    if (!downloadProgress->isHidden()) deleteButton->show();
    for (DownloadItemView* v : {fileNameView, fileSizeView, countView, dateView}) v->setDownloadItemState(1);
    for (ControlButton* b : {pauseButton, downloadMoreButton, deleteButton, speedButton}) b->setDownloadItemState(1);
    setFill(m_hoverColor);
}

void DownloadTableCellView::enterEvent(QEnterEvent*) { highlight(); }
void DownloadTableCellView::leaveEvent(QEvent*) { restDownloadTableCellView(); }

// An invalid colour as the fill means "no highlight", and paintEvent then falls back to the row
// colour. The table also calls this for its rows after a wheel turn, when no leave event may have
// come.
void DownloadTableCellView::restDownloadTableCellView() {
    setFill(QColor());
    for (DownloadItemView* v : {fileNameView, fileSizeView, countView, dateView}) v->setDownloadItemState(0);
    for (ControlButton* b : {pauseButton, downloadMoreButton, deleteButton, speedButton}) b->setDownloadItemState(0);
}

void DownloadTableCellView::changeThemeStyle(const DownloadThemeManager& t) {
    // The tick is read before the images are swapped and set again afterwards, so a theme change
    // keeps the user's selection.
    const bool checked = selectButton->checked();
    selectButton->setUnCheckImage(t.unselectNormal, t.unselectHover, t.unselectPush, t.selectNormal, t.selectHover,
                                  t.selectPush);
    selectButton->setChecked(checked);
    for (DownloadItemView* v : {fileNameView, fileSizeView, countView, dateView}) v->changeThemeStyle(t);
    for (ControlButton* b : {pauseButton, downloadMoreButton, deleteButton, speedButton}) b->changeThemeStyle(t);
    downloadProgress->changeThemeStye(t);
    // Until this first runs the hover colour is invalid, so highlight changes the text but paints
    // no background. A newly created row therefore needs a theme call before it lights fully.
    m_hoverColor = t.cellHoverbackgroundColor;
    // Drops a highlight painted in the old theme's colour; the row lights again at the next enter
    // event.
    restDownloadTableCellView();
    update();
}

void DownloadTableCellView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The highlight wins over the row colour. With neither set nothing is painted and the table
    // body shows through.
    if (m_fill.isValid()) p.fillRect(rect(), m_fill);
    else if (m_rowColor.isValid()) p.fillRect(rect(), m_rowColor);
}

// ---- DownloadTableView

DownloadTableView::DownloadTableView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* scroller = new KWScroller(Qt::Vertical);
    scroller->setBackgroundColor(QColor(25, 25, 25));
    scroller->setKnobBackgroundColor(QColor(56, 56, 56));
    // The scroll area takes ownership of the new bar and deletes the old one, so the valueChanged
    // connection below must come after this.
    setVerticalScrollBar(scroller);
    // The body is sized by hand to the full height of the list, which gives the bar its range even
    // though few rows have widgets.
    setWidgetResizable(false);
    m_body = new QWidget;
    setWidget(m_body);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(25, 25, 25));
    viewport()->setPalette(pal);
    m_body->setPalette(pal);
    m_body->setAutoFillBackground(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRows(); });
}

// The view leaves the map first, so no lookup can return it any more, and is hidden at once.
// Deletion waits for the event loop because a drop can happen inside the row's own event, for
// example when a double-click callback resets the list while eventFilter is still running. A row
// without a view is ignored.
void DownloadTableView::dropRow(int row) {
    DownloadTableCellView* view = m_views.take(row);
    if (!view) return;
    view->hide();
    view->deleteLater();
}

void DownloadTableView::setRowCount(int count) {
    while (!m_views.isEmpty()) dropRow(m_views.firstKey());
    // The count must be set before the resize: a shorter body can push the scroll bar back, and
    // its valueChanged runs placeRows with whatever count is stored. The owner's data must also be
    // ready by then, since placeRows calls onFillRow at once.
    m_count = std::max(0, count);
    // Never lower than the viewport, so a short list still has background below it: 3 rows need
    // 150 pixels, but in a viewport of 400 the body is 400 high.
    m_body->resize(viewport()->width(), std::max(viewport()->height(), m_count * kRowHeight));
    placeRows();
}

void DownloadTableView::placeRows() {
    // The area's own height: a hidden one gets its viewport's size only when shown.
    const int height = std::max({1, viewport()->height(), this->height()});
    // With a height of 400 and 50-pixel rows, screen is 9. Scrolled to 1000, first is 20 - 9 = 11
    // and last is 28 + 9 = 37, or 29 if the list has 30 rows. An empty list gives last = -1, so
    // every view is dropped and none is made.
    const int screen = height / kRowHeight + 1;
    const int top = verticalScrollBar()->value();
    const int first = std::max(0, top / kRowHeight - screen);
    const int last = std::min(m_count - 1, (top + height) / kRowHeight + screen);
    // keys() returns a copy, so dropRow can take entries out of the map during the loop.
    for (const int row : m_views.keys()) {
        if (row < first || row > last) dropRow(row);
    }
    for (int row = first; row <= last; ++row) {
        // Rows that stay in range keep their widget and its state and are not filled again; after
        // a change of data the owner has to refresh them or call setRowCount.
        if (m_views.contains(row)) continue;
        auto* view = new DownloadTableCellView(m_body);
        view->setGeometry(0, row * kRowHeight, m_body->width(), kRowHeight);
        view->installEventFilter(this);
        // The view goes into the map before onFillRow runs, so the callback can reach it through
        // viewAtRow. It is shown only after being filled, so no empty row appears.
        m_views.insert(row, view);
        if (onFillRow) onFillRow(row);
        view->show();
    }
}

DownloadTableCellView* DownloadTableView::viewAtRow(int row) const { return m_views.value(row, nullptr); }

// Climbs from any control to the row that holds it, which lets a button's handler find its row
// from the sender. Gives -1 for null, for widgets outside the rows and for rows already dropped.
int DownloadTableView::rowForView(const QWidget* view) const {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        for (auto it = m_views.cbegin(); it != m_views.cend(); ++it)
            if (it.value() == w) return it.key();
    }
    return -1;
}

void DownloadTableView::scrollRowToVisible(int row) {
    if (row < 0 || row >= m_count) return;
    const int top = row * kRowHeight, bottom = top + kRowHeight;
    QScrollBar* bar = verticalScrollBar();
    // The bar may not yet have followed the body's size, and setValue would clamp to the old
    // range, so the range is worked out here. For 100 rows in a viewport of 400 it is 0 to 4600;
    // from the top, row 20 ends at 1050 and the bar moves to 650, the smallest move that shows it
    // whole.
    bar->setRange(0, std::max(0, m_body->height() - viewport()->height()));
    if (top < bar->value()) bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height()) bar->setValue(bottom - viewport()->height());
}

void DownloadTableView::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    m_body->resize(viewport()->width(), std::max(viewport()->height(), m_count * kRowHeight));
    // The rows are in no layout, so each must be given the new width; that also reruns its own
    // column layout. A taller viewport may then need more rows, hence placeRows.
    for (DownloadTableCellView* view : std::as_const(m_views)) view->resize(m_body->width(), kRowHeight);
    placeRows();
}

void DownloadTableView::changeThemeStyle(const DownloadThemeManager& t) {
    auto* scroller = qobject_cast<KWScroller*>(verticalScrollBar());
    if (scroller) {
        scroller->setBackgroundColor(t.theme().colorForKey(QStringLiteral("ScrollerBk")));
        scroller->setKnobBackgroundColor(t.theme().colorForKey(QStringLiteral("ScrollerKnoBk")));
        scroller->update();
    }
    // Body and viewport get the same colour, starting from the current palette so that only the
    // window colour changes. The row widgets are not themed here and need their own
    // changeThemeStyle.
    QPalette pal = m_body->palette();
    pal.setColor(QPalette::Window, t.theme().colorForKey(QStringLiteral("DownloadBk")));
    m_body->setPalette(pal);
    viewport()->setPalette(pal);
    update();
}

void DownloadTableView::wheelEvent(QWheelEvent* e) {
    QScrollArea::wheelEvent(e);
    NotificationCenter::defaultCenter().post(kScrollOfflineTable);
    // The rows have moved under a resting pointer, so the lit one may no longer be the one below
    // it. All go back to normal until the next enter event.
    for (DownloadTableCellView* row : std::as_const(m_views)) row->restDownloadTableCellView();
}

void DownloadTableView::keyPressEvent(QKeyEvent* e) {
    QScrollArea::keyPressEvent(e);
    for (DownloadTableCellView* row : std::as_const(m_views)) row->setFill(QColor());
}

void DownloadTableView::mousePressEvent(QMouseEvent* e) {
    QScrollArea::mousePressEvent(e);
    if (onMouseDown) onMouseDown();
}

// Sees the events of the row widgets, and of the body too, since QScrollArea watches its widget in
// the same way. A double click on the body below the last row gives -1 and is ignored. A row does
// not accept a press, so it can climb on to mousePressEvent, and onMouseDown may run twice for one
// press.
bool DownloadTableView::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick) {
        const int row = rowForView(qobject_cast<QWidget*>(o));
        if (row >= 0 && onDoubleClick) onDoubleClick(row);
    } else if (e->type() == QEvent::MouseButtonPress) {
        if (onMouseDown) onMouseDown();
    }
    // The base filter must still run: QScrollArea uses it to follow the body's resizes and update
    // the scroll bars.
    return QScrollArea::eventFilter(o, e);
}

// ---- OfflineDownloadHeaderView

OfflineDownloadHeaderView::OfflineDownloadHeaderView(QWidget* parent) : QWidget(parent) {
    sortByNameButton = new SortButton(SortButton::ByName, this);
    sortByDataButton = new SortButton(SortButton::ByData, this);
    sortByDataButton->setTextContent(QStringLiteral("开始时间  "));
    sortByDataButton->setShouldShowImage(true);
    sortByDataButton->setDirectionState(false);
    sortByNameButton->setTextContent(QStringLiteral("视频  "));
    sortByNameButton->setDirectionState(false);
    sortByNameButton->setShouldShowImage(false);
    selectAllFilmCheckBox = new CheckBox(this);
    setCheckImages(selectAllFilmCheckBox, QStringLiteral("od_"));
    selectAllFilmCheckBox->setChecked(false);
    batchBeginButton = new BatchOperationButton(this);
    batchPauseButton = new BatchOperationButton(this);
    batchDeleteButton = new BatchOperationButton(this);
    operationName = new BatchOperationButton(this);
    batchBeginButton->setTextContent(QStringLiteral("开始"));
    batchPauseButton->setTextContent(QStringLiteral("暂停"));
    batchDeleteButton->setTextContent(QStringLiteral("删除"));
    operationName->setTextContent(QStringLiteral("操作"));
    operationName->setButtonState(1);
    // Comes last because it touches the three batch buttons and also sets the caption of
    // operationName.
    setBatchButtonWhetherHidden(true);
}

void OfflineDownloadHeaderView::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    selectAllFilmCheckBox->setGeometry(16, (h - 20) / 2, 20, 20);
    const int y = (h - 20) / 2;
    sortByNameButton->setGeometry(30, y, 200, 20);
    // The same formula as in the rows, so the date heading follows its column as long as header
    // and rows are equally wide. At 1000 the heading starts at 600, 16 pixels left of the dates.
    const int progressX = 46 + DownloadTableCellView::nameColumnWidth(w) + 10;
    sortByDataButton->setGeometry(progressX + 310 - 16, y, 140, 20);
    operationName->setGeometry(w - 230, y, 60, 20);
    batchBeginButton->setGeometry(w - 166, y, 36, 20);
    batchPauseButton->setGeometry(w - 124, y, 36, 20);
    batchDeleteButton->setGeometry(w - 82, y, 36, 20);
}

void OfflineDownloadHeaderView::setBatchButtonWhetherHidden(bool hidden) {
    for (BatchOperationButton* b : {batchBeginButton, batchPauseButton, batchDeleteButton}) b->setHidden(hidden);
    operationName->setTextContent(hidden ? QStringLiteral("操作") : QStringLiteral("批量操作"));
}

void OfflineDownloadHeaderView::mousePressEvent(QMouseEvent*) {
    // The header does not know the filter list, so it asks for it to be closed by a notification.
    // The press is accepted here and does not go on to the parent.
    NotificationCenter::defaultCenter().post(kHideDownloadFilterPopup);
}

void OfflineDownloadHeaderView::changeThemeStyle(const DownloadThemeManager& t) {
    ThemeManager& theme = t.theme();
    m_backgroundColor = theme.colorForKey(QStringLiteral("DownloadHeader"));
    // The element type is spelled out because the list mixes two button classes, from which a
    // plain braced list could not deduce one.
    for (PopupButton* b : std::initializer_list<PopupButton*>{sortByNameButton, sortByDataButton, batchBeginButton,
                                                              batchPauseButton, batchDeleteButton, operationName}) {
        b->setThemeStore(&theme);
        b->update();
    }
    // Both pressed slots take the same image, so a held box looks alike whether ticked or not.
    selectAllFilmCheckBox->setUnCheckImage(
        theme.imageForKey(QStringLiteral("DownloadunCheckBoxNormal")), theme.imageForKey(QStringLiteral("DownloadunCheckBoxHover")),
        theme.imageForKey(QStringLiteral("DownloadCheckBoxPush")), theme.imageForKey(QStringLiteral("DownloadCheckBoxNormal")),
        theme.imageForKey(QStringLiteral("DownloadCheckBoxHover")), theme.imageForKey(QStringLiteral("DownloadCheckBoxPush")));
    selectAllFilmCheckBox->setChecked(selectAllFilmCheckBox->checked());
    update();
}

void OfflineDownloadHeaderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_backgroundColor);
}

// ---- OfflineDownloadBackgroundView

OfflineDownloadBackgroundView::OfflineDownloadBackgroundView(QWidget* parent) : QWidget(parent) {
    const QColor grey4 = QColor::fromRgbF(0.4f, 0.4f, 0.4f);
    avraButton = new ColorTextButton(QStringLiteral("0KB/s  "), this);
    diskSize = new ColorTextButton(QStringLiteral("0MB  "), this);
    // These two only display values: hover equals the normal colour and there is no hand cursor,
    // so they do not look clickable.
    for (ColorTextButton* b : {avraButton, diskSize}) {
        b->setFont(pixelFont(12));
        b->setNormalColor(grey4);
        b->setHoverColor(grey4);
        b->setUseHandStyle(false);
    }
    settingImg = new CheckBox(QStringLiteral("离线设置"), this);
    settingImg->setFont(pixelFont(12));
    settingImg->setNormalColor(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    settingImg->setHoverColor(QColor(69, 176, 0));
    settingImg->setInnerSpace(4);
    const QImage normal = loadImage(QStringLiteral("od_setting")), hover = loadImage(QStringLiteral("od_settingHover"));
    // The check box serves as a plain button. The ticked images repeat the unticked ones, so a
    // click does not change its look.
    settingImg->setUnCheckImage(normal, hover, hover, normal, hover, hover);
    settingImg->setChecked(false);
    statusText = new QLabel(QStringLiteral("进度:"), this);
    categoryText = new QLabel(QStringLiteral("类型:"), this);
    for (QLabel* l : {statusText, categoryText}) {
        l->setFont(pixelFont(12));
        l->setStyleSheet(QStringLiteral("color: #666666;"));
    }
    statusFilterButton = new FilterButton(this);
    // The starting choices mean "all": 9 for the status, 0 for the category. The last number is 0
    // on the status button and 1 on the category button.
    statusFilterButton->setFilterItem({QStringLiteral("全部"), 9, 0});
    categoryFilterButton = new FilterButton(this);
    categoryFilterButton->setFilterItem({QStringLiteral("全部"), 0, 1});
    connect(statusFilterButton, &PopupButton::clicked, this, [this] { statusFilterButtonClicked(); });
    connect(categoryFilterButton, &PopupButton::clicked, this, [this] { categoryFilterButtonClicked(); });
}

void OfflineDownloadBackgroundView::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    statusText->setGeometry(20, (h - 18) / 2, 34, 18);
    statusFilterButton->setGeometry(56, (h - 20) / 2, 90, 20);
    categoryText->setGeometry(160, (h - 18) / 2, 34, 18);
    categoryFilterButton->setGeometry(196, (h - 20) / 2, 90, 20);
    settingImg->setGeometry(w - 100, (h - 20) / 2, 90, 20);
    diskSize->setGeometry(w - 200, (h - 20) / 2, 90, 20);
    avraButton->setGeometry(w - 300, (h - 20) / 2, 100, 20);
}

// A button's direction state doubles as "its list is open", and at most one is open. With the
// status list open, a click on the category button resets the status button, hides the list, then
// turns the category button and shows its list; a second click there closes it. Code that closes
// the list another way must reset the state as well, or the next click only closes again.
void OfflineDownloadBackgroundView::filterButtonClicked(bool status) {
    if (hideMainWindowPopups) hideMainWindowPopups();
    FilterButton* mine = status ? statusFilterButton : categoryFilterButton;
    FilterButton* other = status ? categoryFilterButton : statusFilterButton;
    if (other->directionState()) {
        other->setDirectionState(false);
        if (hideFilterPopup) hideFilterPopup();
    }
    mine->setDirectionState(!mine->directionState());
    if (mine->directionState()) {
        if (showFilterPopup) showFilterPopup(status);
    } else if (hideFilterPopup) {
        hideFilterPopup();
    }
}

void OfflineDownloadBackgroundView::mousePressEvent(QMouseEvent*) {
    // Runs whether or not a list is open, so the callback has to accept a call with nothing to
    // hide.
    if (hideFilterPopup) hideFilterPopup();
}

void OfflineDownloadBackgroundView::changeThemeStyle(const DownloadThemeManager& t) {
    ThemeManager& theme = t.theme();
    m_backgroundColor = theme.colorForKey(QStringLiteral("DownloadTitle"));
    const QColor text = theme.colorForKey(QStringLiteral("DownloadTitleTextNormal"));
    for (ColorTextButton* b : {avraButton, diskSize}) {
        b->setNormalColor(text);
        b->setHoverColor(text);
    }
    settingImg->setNormalColor(theme.colorForKey(QStringLiteral("DownloadSettingNormal")));
    settingImg->setHoverColor(theme.colorForKey(QStringLiteral("DownloadTitleTextHover")));
    // The labels take their colour from a style sheet, so the theme colour is written as text;
    // name() gives the #rrggbb form, without alpha.
    const QString css = QStringLiteral("color: %1;").arg(text.name());
    statusText->setStyleSheet(css);
    categoryText->setStyleSheet(css);
    const QImage normal = theme.imageForKey(QStringLiteral("DownloadSettingNormal"));
    const QImage hover = theme.imageForKey(QStringLiteral("DownloadSettingHover"));
    settingImg->setUnCheckImage(normal, hover, hover, normal, hover, hover);
    settingImg->setChecked(false);
    for (FilterButton* b : {statusFilterButton, categoryFilterButton}) {
        b->setThemeStore(&theme);
        b->update();
    }
    update();
}

void OfflineDownloadBackgroundView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_backgroundColor);
}
