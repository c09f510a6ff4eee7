/*
 * Lets the user pick episodes of a series and turns the picks into download tasks. The caller sets
 * the series data and its type, then putAllButtons reads the episode list, sizes the window and
 * creates the buttons through addButtonWithRect. Clicks change buttonsHasSelected, a set of
 * episode numbers counted from 1, which is the real record of the choice; the buttons only mirror
 * it. Confirming runs assemble over that set, passes the tasks to the services and clears
 * everything. A delegate, when set, takes over "select all" and confirming.
 */
#include "download/windows/DownloadFonts.h"
#include "download/windows/DownloadPopupWindowController.h"

#include "foundation/Extensions.h"
#include "foundation/Utils.h"
#include "download/windows/DownloadFormats.h"
#include "ui/CheckBox.h"
#include "ui/Geometry.h"
#include "ui/ModalWindow.h"
#include "ui/TextCut.h"

#include <QLoggingCategory>

namespace {

QColor grey(double level) { return QColor::fromRgbF(level, level, level); }


}  // namespace

DownloadPopupWindowController::DownloadPopupWindowController(DownloadWindowServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    // Set before any buttons are laid out, because the layout helper calls back into
    // addButtonWithRect of this object.
    m_collectionButtons.collectionButtonsDelegate = this;
}

DownloadPopupWindowController::~DownloadPopupWindowController() = default;

// Builds the window on first use, so callers need not care whether it exists yet.
ModalWindow* DownloadPopupWindowController::window() {
    if (!m_window) buildWindow();
    return m_window.get();
}

// Only makes sure the window is built; runModal is what puts it on screen.
void DownloadPopupWindowController::showWindow() { window(); }

void DownloadPopupWindowController::buildWindow() {
    const int h = 374;
    m_window = std::make_unique<ModalWindow>(QRect(0, 0, kWindowWidth, h));
    m_window->setTitle(QStringLiteral("离线选集"));
    m_window->setTitleTextColor(grey(0.4));
    m_window->setTitleBarBackgroundColor(grey(242 / 255.0));
    QWidget* content = m_window->contentView();

    m_mainView = new QWidget(content);
    m_mainView->setGeometry(content->rect());

    m_fileNameLable = new QLabel(content);
    m_fileNameLable->setFont(pixelFont(14));
    m_fileNameLable->setStyleSheet(QStringLiteral("color: #333333;"));

    m_allSelectedImg = new CheckBox(content);
    m_allSelectedImg->setUnCheckImage(loadImage(QStringLiteral("unCheckedGreen")),
                                      loadImage(QStringLiteral("unCheckedGreenHover")),
                                      loadImage(QStringLiteral("unCheckedGreenDown")),
                                      loadImage(QStringLiteral("checkedGreen")),
                                      loadImage(QStringLiteral("checkedGreenHover")),
                                      loadImage(QStringLiteral("checkedGreenDown")));
    m_allSelectedImg->setTitle(QStringLiteral("全选"));
    m_allSelectedImg->setChecked(false);
    m_allSelectedImg->setInnerSpace(8);
    m_allSelectedImg->setNormalColor(grey(0.4));
    m_allSelectedImg->setHoverColor(grey(0.4));
    m_allSelectedImg->setPushColor(grey(0.4));
    m_allSelectedImg->setFont(pixelFont(14));
    connect(m_allSelectedImg, &CheckBox::clicked, this, [this] { selectAllButtons(); });

    m_cancelButton = new PopupCancelButton(content);
    m_cancelButton->setNormalImg(loadImage(QStringLiteral("cancelBG")));
    m_cancelButton->setHotImg(loadImage(QStringLiteral("cancelBG_hover")));
    connect(m_cancelButton, &PopupButton::clicked, this, [this] { closeWindowUseCancelButton(); });

    m_conButton = new PopupConfirmButton(content);
    m_conButton->setNormalImg(loadImage(QStringLiteral("confrimBG")));
    m_conButton->setHotImg(loadImage(QStringLiteral("confrimBG_hover")));
    connect(m_conButton, &PopupButton::clicked, this, [this] { confirmButton(); });

    m_playTipText = new QLabel(QStringLiteral("点击选集即可播放"), content);
    m_playTipText->setFont(pixelFont(12));
    m_playTipText->setStyleSheet(QStringLiteral("color: #666666;"));
    m_playTipText->hide();
    // Comes last, since it places every widget created above. It calls window() again, which does
    // not build twice because m_window is already set.
    setFrameHeight(h);
}

void DownloadPopupWindowController::setTitleLine(const QString& name, const QString& rest) {
    QLabel* line = fileNameLable();
    const QFontMetrics metrics(line->font());
    const auto widthOf = [&metrics](const QString& text) { return qreal(metrics.horizontalAdvance(text)); };
    const QString ellipsis = QStringLiteral("…");
    const qreal room = line->width() - widthOf(rest);
    // The length is asked first, so a name of any length is measured capped.
    const bool fits = name.size() <= TextCut::kLongestShownText && widthOf(name) <= room;
    line->setText((fits ? name : TextCut::elided(name, room - widthOf(ellipsis), widthOf, ellipsis)) + rest);
}

// The rectangles below count y upwards from the bottom edge and are flipped for Qt. At a height of
// 374 the title line spans 302 to 326, which leaves 48 above it at this and any other height.
void DownloadPopupWindowController::setFrameHeight(int h) {
    window()->resizeFrame(QSize(kWindowWidth, h));
    QWidget* content = m_window->contentView();
    // A hidden window gets its resize events only when shown: the content takes the frame now.
    content->resize(kWindowWidth, h);
    m_mainView->setGeometry(content->rect());
    const double ch = h;
    // The title line keeps its distance from the top, the controls from the bottom.
    m_fileNameLable->setGeometry(Geometry::fromBottomLeft(QRectF(64, ch - 72, 460, 24), ch));
    m_allSelectedImg->setGeometry(Geometry::fromBottomLeft(QRectF(64, 66, 90, 24), ch));
    // The two buttons stand 15 to either side of the middle, 30 apart.
    m_cancelButton->setGeometry(Geometry::fromBottomLeft(QRectF(kWindowWidth / 2.0 - 115, 20, 100, 32), ch));
    m_conButton->setGeometry(Geometry::fromBottomLeft(QRectF(kWindowWidth / 2.0 + 15, 20, 120, 32), ch));
    // Keeps its x, which setPlayTipOriginx may have set; only the height above the bottom is fixed
    // here.
    m_playTipText->setGeometry(Geometry::fromBottomLeft(QRectF(m_playTipText->x(), 24, 300, 20), ch));
}

// Needs the window built and dicVideoInfo and whichType set beforehand; a call without a window or
// with no episodes does nothing. Buttons are added to the lists and numbered from the lists'
// sizes, so the lists must be empty, as cleanSets leaves them. An episode put into
// buttonsHasSelected beforehand becomes the first choice.
void DownloadPopupWindowController::putAllButtons(quint64 n) {
    if (n == 0 || !m_window) return;
    m_arrayVideosInfo = episodesOf(dicVideoInfo, whichType);
    const SeriesChooserGeometry g = SeriesChooserGeometry::forEpisodes(n);
    // The height must be final before any button is added, because addButtonWithRect flips each
    // frame by the height of m_mainView.
    setFrameHeight(g.windowHeight);
    // Set before the range buttons, whose titles are made from this total.
    m_allSetNum = n;
    if (g.ranges == 0) {
        m_collectionButtons.putSelectButtons(int(n), 10, g.firstEpisode, 8, 8, kEpisodeButton);
    } else {
        m_collectionButtons.putSelectButtons(g.ranges, 5, g.firstRange, 18, 8, kRangeButton);
        // A long series gets just 50 episode buttons, which buttonRangeClicked renumbers for the
        // range shown. They start out as episodes 1 to 50.
        m_collectionButtons.putSelectButtons(50, 10, g.firstEpisode, 8, 8, kEpisodeButton);
    }
    setSelectedButton();
}

// Places one button: index counts along the row, so with a width of 40 and a gap of 8, index 3
// sits 144 to the right of rect. Other types are ignored.
void DownloadPopupWindowController::addButtonWithRect(const QRectF& rect, double gap, int type, int index) {
    if (type != kEpisodeButton && type != kRangeButton) return;
    const QRectF frame(rect.x() + index * (rect.width() + gap), rect.y(), rect.width(), rect.height());
    ButtonInPopupDownload* button = nullptr;
    if (type == kEpisodeButton) {
        auto* set = new SetButton(m_mainView);
        // The list's size gives the number, so the first button is episode 1. It must be set
        // before the marks are looked up by it.
        const quint64 number = quint64(m_setButtons.size()) + 1;
        set->setSetNum(number);
        set->setTitle(QString::number(number));
        set->setToolTip(QString::number(number));
        set->setDisableImageName(QStringLiteral("selectionDisable"));
        m_setButtons.append(set);
        checkIsVIPORAlreadyDownlaod(set);
        connect(set, &ColorTextButton::clicked, this, [this, set] { buttonSingle(set); });
        button = set;
    } else {
        auto* range = new CollectionsButton(m_mainView);
        const quint64 k = quint64(m_selectButtons.size()) + 1;
        range->setSetNum(k);
        range->setTitle(SeriesChooserGeometry::rangeTitle(k, m_allSetNum));
        range->setThreePartImage(QRectF(0, 0, 2, 24), QRectF(2, 0, 36, 24), QRectF(38, 0, 2, 24));
        m_selectButtons.append(range);
        connect(range, &ColorTextButton::clicked, this, [this, range] {
            qInfo("buttonRange");
            buttonRangeClicked(range);
        });
        button = range;
    }
    applyChooserButtonLook(button);
    button->setGeometry(Geometry::fromBottomLeft(frame, m_mainView->height()));
    button->show();
}

// Returns the episodes from one of two data layouts, chosen by whichType. A missing key at any
// level gives an empty list. The position in the result is what makes an episode's number, so
// marksOf and assemble must work on this same list.
QVariantList DownloadPopupWindowController::episodesOf(const QVariantMap& data, int whichType) {
    if (whichType != 1)
        return data.value(QStringLiteral("albumDocInfo")).toMap().value(QStringLiteral("videoinfos")).toList();
    // Trailers and previews ("effect" false) are listed beside the episodes
    // but are none: they get no number and no button.
    QVariantList episodes;
    for (const QVariant& v : data.value(QStringLiteral("video_list")).toMap().value(QStringLiteral("video")).toList()) {
        const QVariantMap e = v.toMap();
        // An entry without "effect" counts as an episode. With an episode, a trailer and an
        // episode in the data, the last one becomes number 2.
        if (!e.contains(QStringLiteral("effect")) || DownloadValues::flag(e.value(QStringLiteral("effect")))) episodes.append(v);
    }
    return episodes;
}

// Reads the marks of the episode from its entry: number 5 is at index 4. Zero or a number past the
// list gets the default marks.
DownloadPopupWindowController::EntryMarks DownloadPopupWindowController::marksOf(quint64 number) const {
    EntryMarks m;
    if (number == 0 || number > quint64(m_arrayVideosInfo.size())) return m;
    const QVariantMap e = m_arrayVideosInfo.at(qsizetype(number - 1)).toMap();
    if (whichType == 1) {
        m.paid = DownloadValues::flag(e.value(QStringLiteral("is_purchase")));
        m.membersOnly = DownloadValues::flag(e.value(QStringLiteral("mdown")));
    } else {
        m.paid = DownloadValues::flag(e.value(QStringLiteral("is_vip")));
    }
    const QString tvId = DownloadValues::idText(e.value(whichType == 1 ? QStringLiteral("tv_id") : QStringLiteral("tvId")));
    // An entry without an id, or a service that was not set, counts as not downloaded.
    m.downloaded = !tvId.isEmpty() && m_services.isDownloaded && m_services.isDownloaded(tvId);
    return m;
}

// Adds the button to the paid and downloaded lists without looking for it there first. A button
// that is checked again must be taken off both beforehand, or allSelectableChosen would count it
// twice. A number past the list leaves the button unchanged.
void DownloadPopupWindowController::checkIsVIPORAlreadyDownlaod(SetButton* button) {
    const quint64 number = button->setNum();
    if (number == 0 || number > quint64(m_arrayVideosInfo.size())) return;
    const EntryMarks m = marksOf(number);
    if (whichType == 1) button->setIsOnlyVIPDownload(m.membersOnly);
    if (m.paid) m_setVIPButtons.append(button);
    if (m.downloaded) m_downloadedButtons.append(button);
    button->setIsVIP(m.paid);
    button->setIsDownloaded(m.downloaded);
}

// Applies a choice made before the buttons existed, or opens on the first range if there is none.
// It runs once the buttons are in place.
void DownloadPopupWindowController::setSelectedButton() {
    if (!buttonsHasSelected.empty()) {
        const quint64 p = *buttonsHasSelected.begin();
        // The episode asked for is chosen only where the user could choose it:
        // not a paid one, nor one in the download list already.
        const EntryMarks m = marksOf(p);
        if (p < 1 || p > m_allSetNum || m.paid || m.downloaded) buttonsHasSelected.erase(buttonsHasSelected.begin());
    }
    if (buttonsHasSelected.empty()) {
        // Marking the range is enough, because the episode buttons were created with the numbers 1
        // to 50 already.
        if (!m_selectButtons.isEmpty()) m_selectButtons.first()->setIsSelected(true);
        return;
    }
    const quint64 p = *buttonsHasSelected.begin();
    if (!m_selectButtons.isEmpty()) {
        // Episode 50 gives index 0 and episode 51 gives index 1. The range click then renumbers
        // the buttons and marks the chosen one from the set.
        const qsizetype range = qsizetype((p - 1) / 50);
        if (range < m_selectButtons.size()) buttonRangeClicked(m_selectButtons.at(range));
    } else if (p <= quint64(m_setButtons.size())) {
        m_setButtons.at(qsizetype(p - 1))->setIsSelected(true);
        m_conButton->setDownloadNum(1);
    }
}

CollectionsButton* DownloadPopupWindowController::currentRange() const {
    for (CollectionsButton* r : m_selectButtons)
        if (r->isSelected()) return r;
    return nullptr;
}

// Tells whether every episode that can be chosen is chosen, in a series without ranges. A button
// both paid and downloaded is counted once. Of 12 buttons with 2 paid and 3 downloaded, one of
// them in both groups, 4 are not offered, so 8 chosen ones make it true.
bool DownloadPopupWindowController::allSelectableChosen() const {
    qsizetype unoffered = m_setVIPButtons.size();
    for (SetButton* b : m_downloadedButtons)
        if (!b->isVIP()) ++unoffered;
    return buttonsHasSelected.size() + size_t(unoffered) == size_t(m_setButtons.size());
}

void DownloadPopupWindowController::updateCheckBoxForCurrentRange() {
    if (m_selectButtons.isEmpty()) {
        m_allSelectedImg->setChecked(allSelectableChosen());
        return;
    }
    bool all = true;
    for (SetButton* b : m_setButtons) {
        // Hidden buttons are the tail of the last range, past the final episode, so the first one
        // ends the search. isHidden asks for an explicit hide, so the answer holds even while the
        // window itself is not on screen.
        if (b->isHidden()) break;
        if (!buttonsHasSelected.count(b->setNum())) {
            all = false;
            break;
        }
    }
    m_allSelectedImg->setChecked(all);
}

// Counts the whole set, so choices in ranges not shown now are included.
void DownloadPopupWindowController::setDownloadCount() { m_conButton->setDownloadNum(buttonsHasSelected.size()); }

void DownloadPopupWindowController::buttonSingle(SetButton* button) {
    const bool selected = !button->isSelected();
    button->setIsSelected(selected);
    // Uses the number the button carries at the moment of the click, since the same button stands
    // for another episode in each range.
    if (selected) buttonsHasSelected.insert(button->setNum());
    else buttonsHasSelected.erase(button->setNum());
    updateCheckBoxForCurrentRange();
    setDownloadCount();
}

// Turns the episode buttons into those of another range. Choices survive the switch because they
// live in buttonsHasSelected by number and are read back from there.
void DownloadPopupWindowController::buttonRangeClicked(CollectionsButton* range) {
    if (CollectionsButton* old = currentRange()) old->setIsSelected(false);
    range->setIsSelected(true);
    const quint64 r = range->setNum();
    for (qsizetype i = 0; i < m_setButtons.size(); ++i) {
        SetButton* b = m_setButtons.at(i);
        // Range 3 starts at 2 * 50 + 1 = 101 and ends at 150.
        const quint64 number = (r - 1) * 50 + quint64(i) + 1;
        // The range shown before may have hidden this button; the check at the end of the loop
        // hides it again if needed.
        b->show();
        b->setSetNum(number);
        b->setTitle(QString::number(number));
        b->setToolTip(QString::number(number));
        b->setIsSelected(false);
        // The marks are reset by hand, because the check below returns early for a number past the
        // list and would leave those of the former episode.
        b->setIsVIP(false);
        b->setIsOnlyVIPDownload(false);
        b->setIsDownloaded(false);
        // Taken off both lists first, as the check below appends the button again if the new
        // episode calls for it.
        m_setVIPButtons.removeAll(b);
        m_downloadedButtons.removeAll(b);
        checkIsVIPORAlreadyDownlaod(b);
        b->setIsSelected(buttonsHasSelected.count(number) > 0);
        // With 120 episodes the third range shows 101 to 120 and hides the other 30 buttons.
        if (number > m_allSetNum) b->hide();
    }
    setDownloadCount();
    m_allSelectedImg->setChecked(range->isAllSelected());
}

// Chooses or clears all offered episodes, in the current range only when there are ranges; choices
// in other ranges stay as they are. With a delegate set, the selection here is not touched.
void DownloadPopupWindowController::selectAllButtons() {
    if (delegate) {
        m_allSelectedImg->update();
        delegate->onAllSelectButtonClicked(m_allSelectedImg);
        return;
    }
    bool s = false;
    if (CollectionsButton* r = currentRange()) {
        s = !r->isAllSelected();
        r->setIsAllSelected(s);
        for (SetButton* b : m_setButtons) {
            // Paid or downloaded episodes are passed over by this test, so they do not enter the
            // set by way of "select all".
            if (!b->isOffered()) continue;
            b->setIsSelected(s);
            // Leaves before the set is changed: a hidden button carries a number past the last
            // episode, which must not be recorded.
            if (b->isHidden()) break;
            if (s) buttonsHasSelected.insert(b->setNum());
            else buttonsHasSelected.erase(b->setNum());
        }
    } else {
        // Without ranges the new state comes from the actual choice: if anything offered is still
        // unchosen, all get chosen, otherwise all are cleared.
        s = !allSelectableChosen();
        for (SetButton* b : m_setButtons) {
            if (!b->isOffered()) continue;
            b->setIsSelected(s);
            if (s) buttonsHasSelected.insert(b->setNum());
            else buttonsHasSelected.erase(b->setNum());
        }
    }
    m_allSelectedImg->setChecked(s);
    setDownloadCount();
}

// Builds the tasks from the chosen numbers without changing any state. For type 1 each task starts
// as a copy of the episode's entry with some fields replaced; otherwise it is put together field
// by field from the entry and the album. Numbers outside the list are skipped.
DownloadPopupWindowController::Assembly DownloadPopupWindowController::assemble() const {
    Assembly a;
    const QString source = Utils::getStringDownloadSource(downloadSource);
    const QVariantList entries = m_arrayVideosInfo;
    if (whichType == 1) {
        const QVariantMap album = dicVideoInfo.value(QStringLiteral("album")).toMap();
        a.channelId = DownloadValues::idText(album.value(QStringLiteral("category_id")));
        const qint64 total = album.value(QStringLiteral("sets_count")).toLongLong();
        const bool member = DownloadValues::isActiveMember();
        for (quint64 k : buttonsHasSelected) {
            if (k == 0 || k > quint64(entries.size())) continue;
            QVariantMap task = entries.at(qsizetype(k - 1)).toMap();
            const QString albumId = DownloadValues::idText(task.value(QStringLiteral("album_id")));
            // The series' name replaces the one in the entry, but only if the data has one.
            if (dicVideoInfo.contains(QStringLiteral("name"))) task.insert(QStringLiteral("name"), dicVideoInfo.value(QStringLiteral("name")));
            task.insert(QStringLiteral("album_id"), albumId);
            if (task.contains(QStringLiteral("tv_id")))
                task.insert(QStringLiteral("tv_id"), DownloadValues::idText(task.value(QStringLiteral("tv_id"))));
            task.insert(QStringLiteral("dlsource"), source);
            task.insert(QStringLiteral("video_type"), 1);
            task.insert(QStringLiteral("total_count"), total);
            // One members-only episode stops the whole batch for a user without membership: tasks
            // already gathered are dropped, and the caller gets the album's id instead. The test
            // comes before the one for an empty album id, so such an entry stops the batch too.
            if (DownloadValues::flag(task.value(QStringLiteral("mdown"))) && !member) {
                a.needsMembership = true;
                a.albumId = albumId;
                a.tasks.clear();
                return a;
            }
            if (albumId.isEmpty()) continue;
            a.tasks.append(task);
        }
        return a;
    }
    const QVariantMap doc = dicVideoInfo.value(QStringLiteral("albumDocInfo")).toMap();
    const QString albumId = DownloadValues::idText(doc.value(QStringLiteral("albumId")));
    a.channelId = DownloadValues::idText(dicVideoInfo.value(QStringLiteral("channel_id")));
    for (quint64 k : buttonsHasSelected) {
        // Here the album id is shared by all episodes, so without it no task is made at all.
        if (k == 0 || k > quint64(entries.size()) || albumId.isEmpty()) continue;
        const QVariantMap e = entries.at(qsizetype(k - 1)).toMap();
        QVariantMap task;
        // Leaves a key out when there is no value, so a task does not carry empty entries. Numbers
        // converted with toLongLong are always valid, so a missing total is written as 0.
        const auto put = [&task](const char* key, const QVariant& v) {
            if (v.isValid() && !v.isNull()) task.insert(QString::fromLatin1(key), v);
        };
        put("album_id", albumId);
        put("name", doc.value(QStringLiteral("albumTitle")));
        if (e.contains(QStringLiteral("tvId"))) put("tv_id", DownloadValues::idText(e.value(QStringLiteral("tvId"))));
        put("vid", e.value(QStringLiteral("vid")));
        put("tv_name", e.value(QStringLiteral("itemTitle")));
        put("play_length", e.value(QStringLiteral("timeLength")));
        put("total_count", doc.value(QStringLiteral("itemTotalNumber")).toLongLong());
        put("video_type", 1);
        // The album's picture stands in only when the entry lacks the key; a key with a null value
        // leaves the task without a picture.
        put("video_image", e.contains(QStringLiteral("itemHImage")) ? e.value(QStringLiteral("itemHImage"))
                                                                    : doc.value(QStringLiteral("albumVImage")));
        put("short_title", e.value(QStringLiteral("subTitle")));
        put("desc", doc.value(QStringLiteral("description")));
        // The order is the number on the button, counted from 1, not a field of the entry.
        put("video_order", qint64(k));
        put("dlsource", source);
        put("category_id", dicVideoInfo.value(QStringLiteral("channel_id")));
        a.tasks.append(task);
    }
    return a;
}

// With a delegate, only the delegate is told and the window closes; assembling, the log and
// cleanSets are left out.
void DownloadPopupWindowController::confirmButton() {
    if (!m_conButton->isEnabled()) return;
    if (delegate) {
        delegate->onConfirmButtonClicked();
    } else {
        // The tasks and the count are taken before cleanSets, which empties both the selection and
        // the series data they come from.
        const Assembly a = assemble();
        const qsizetype chosen = qsizetype(buttonsHasSelected.size());
        if (a.needsMembership) {
            // In this case nothing is downloaded or logged; the purchase request takes the place
            // of both.
            DownloadValues::postBuyVipLater(a.albumId);
        } else {
            if (m_services.sendStartDownloadLog)
                m_services.sendStartDownloadLog(QString::number(chosen), Utils::getStringDownloadSource(downloadSource),
                                                a.channelId);
            if (m_services.prepareToDownload) m_services.prepareToDownload({{QStringLiteral("task"), a.tasks}});
        }
        cleanSets();
    }
    m_window->closeWindow(1000);
}

// Discards the choice without telling the delegate.
void DownloadPopupWindowController::closeWindowUseCancelButton() {
    cleanSets();
    m_window->closeWindow(ModalWindow::kStopResponse);
}

// Returns the chooser to its empty state for the next series. The paid and downloaded lists point
// at the same buttons as m_setButtons, so they are emptied together with it and keep no pointer to
// a deleted button.
void DownloadPopupWindowController::cleanSets() {
    // deleteLater waits for the event loop, so the buttons are also hidden to vanish at once.
    for (CollectionsButton* b : m_selectButtons) b->deleteLater(), b->hide();
    for (SetButton* b : m_setButtons) b->deleteLater(), b->hide();
    m_selectButtons.clear();
    m_setButtons.clear();
    m_setVIPButtons.clear();
    m_downloadedButtons.clear();
    buttonsHasSelected.clear();
    dicVideoInfo.clear();
    if (m_conButton) m_conButton->setDownloadNum(0);
    if (m_allSelectedImg) m_allSelectedImg->setChecked(false);
}

// Turns the window into a chooser for playing: the download controls give way to the hint at the
// given x. No method here shows those controls again.
void DownloadPopupWindowController::setPlayTipOriginx(double x) {
    // Makes sure the widgets exist before they are used below.
    window();
    m_conButton->hide();
    m_cancelButton->hide();
    m_allSelectedImg->hide();
    m_playTipText->show();
    m_playTipText->move(int(x), m_playTipText->y());
}

// Builds the window if needed, runs it modally and passes on its result.
qint64 DownloadPopupWindowController::runModal() { return window()->showWindow(); }
