/*
 * Turns an album description into a modal chooser of dated episodes and passes the result on as
 * download tasks or a play request. An accepted request fetches the list of years and months,
 * builds the Variety tree from it, starts one fetch per month and then opens the window from the
 * event loop. Month replies fill the tree before or while the window is open, and the view calls
 * back here for its buttons. The tree owns years, months and episodes, while m_selected only
 * watches the ticked ones. m_canShow admits one request at a time, and m_generation ties month
 * replies to the tree they were asked for.
 */
#include "download/windows/VarietyDownloadManager.h"

#include "foundation/AppGlobals.h"
#include "foundation/ServiceConfig.h"
#include "foundation/Utils.h"
#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"
#include "ui/CheckBox.h"
#include "ui/ModalWindow.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

// Both reply handlers compare the reply's code with this and drop the reply on any other value.
const char kSuccess[] = "A00000";

// Strings are taken unchanged; a value of another type, such as a numeric id, is turned into text
// by idText.
QString text(const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    return v.typeId() == QMetaType::QString ? v.toString() : DownloadValues::idText(v);
}

// Transfer errors and HTTP error statuses both end as nullopt, so the handlers have one failure
// case to check. A successful reply with an empty body still arrives as a value and is left to the
// decoder.
void defaultFetch(const QUrl& url, std::function<void(std::optional<QByteArray>)> done) {
    HttpClient::shared().send(HttpRequest::uncachedGet(url), [done](const HttpResponse& r) {
        if (r.transferFailed() || !r.isHttpSuccess()) {
            qWarning().noquote() << QStringLiteral("ERROR:%1").arg(r.transferFailed() ? r.errorString
                                                                                      : QString::number(r.status));
            done(std::nullopt);
            return;
        }
        done(r.body);
    });
}

// Compares by value, since text order would put 9 before 12: the keys 9, 12, 10 come out as 12,
// 10, 9. Text that is no number counts as 0, and equal values keep their incoming order.
QStringList sortedByNumberDescending(QStringList keys) {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return a.toLongLong() > b.toLongLong(); });
    return keys;
}

}  // namespace

// The network and the modal loop are held as replaceable functions, and these are the defaults
// that setFetch and setRunWindow override.
VarietyDownloadManager::VarietyDownloadManager(DownloadWindowServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_fetch(defaultFetch),
      m_runWindow([](ModalWindow* w) { return w->showWindow(); }) {}

VarietyDownloadManager::~VarietyDownloadManager() = default;

// Starts a request unless another is loading or its window is open. From the moment m_canShow is
// cleared, each way out has to set it again, or no later request would be accepted: the check
// below, a failed year list, or the end of the window.
void VarietyDownloadManager::parseVarietyDownloadData(const QVariantMap& dic, int source, bool isSupportPlay) {
    if (!m_canShow) return;
    m_play = isSupportPlay;
    m_canShow = false;
    m_selected.clear();
    Request r;
    r.source = source;
    // The flat dictionaries name their values by source: source code,
    // channel, album id, title, picture, description, default episode.
    static const QMap<int, std::array<const char*, 7>> flatKeys = {
        {0, {"sourceCode", "channelId", "albumId", "albumName", "albumImg", "description", "tvId"}},
        {4, {"sourceCode", "channelId", "sourceCode", "albumName", nullptr, nullptr, nullptr}},
        {5, {"sourceCode", "channelId", "albumId", "albumName", nullptr, nullptr, nullptr}},
    };
    // For these sources a table pairs each key with the field at the same position, so the keys
    // and the fields array must keep the same order. A null key leaves its field empty. Source 4
    // uses the source code as album id too, and source 0 is the only one that names a default
    // episode.
    if (const auto keys = flatKeys.constFind(source); keys != flatKeys.constEnd()) {
        QString* fields[7] = {&r.sourceCode, &r.channelId, &r.albumId, &r.albumTitle, &r.picUrl, &r.desc, &r.defaultTvid};
        for (int i = 0; i < 7; ++i)
            if ((*keys)[size_t(i)]) *fields[i] = text(dic, (*keys)[size_t(i)]);
    } else if (source == 1) {
        const QVariantMap doc = dic.value(QStringLiteral("albumDocInfo")).toMap();
        r.sourceCode = text(doc, "sourceCode");
        const QStringList parts = doc.value(QStringLiteral("channel")).toString().split(QLatin1Char(','));
        // The channel is expected as two parts split by a comma, with the id second: "x,6" gives
        // 6. With any other number of parts the id comes from channel_id of the outer dictionary,
        // not of albumDocInfo.
        r.channelId = parts.size() == 2 ? parts[1] : text(dic, "channel_id");
        r.albumId = DownloadValues::idText(doc.value(QStringLiteral("albumId")));
        r.albumTitle = text(doc, "albumTitle");
        r.picUrl = text(doc, "albumImg");
        r.desc = text(doc, "description");
    } else if (source == 3) {
        r.sourceCode = DownloadValues::idText(dic.value(QStringLiteral("source_code")));
        r.channelId = DownloadValues::idText(dic.value(QStringLiteral("category_id")));
        r.albumId = DownloadValues::idText(dic.value(QStringLiteral("id")));
        r.albumTitle = text(dic, "name");
        r.picUrl = text(dic, "pic_url");
        r.desc = text(dic, "desc");
    }
    // Both values are path segments of the requests that follow, so nothing can be fetched without
    // them. A source number not handled above ends here as well, because its fields stay empty.
    if (r.sourceCode.isEmpty() || r.channelId.isEmpty()) {
        m_canShow = true;
        return;
    }
    fetchYearAndMonthInfo(r);
}

void VarietyDownloadManager::fetchYearAndMonthInfo(const Request& r) {
    const QString key = ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey());
    const QUrl url = ServiceConfig::instance().url(
        QStringLiteral("videoInfo"), QStringLiteral("/sdlst/%1/%2/?src=%3")
                                         .arg(ServiceConfig::percentEncoded(r.channelId),
                                              ServiceConfig::percentEncoded(r.sourceCode), key));
    // The reply can arrive after this object is destroyed, so the callback holds a QPointer and
    // its own copy of the request.
    QPointer<VarietyDownloadManager> self(this);
    m_fetch(url, [self, r](std::optional<QByteArray> body) {
        if (self) self->handleYearList(r, body);
    });
}

// Builds the whole year and month tree from the first reply, with the months still empty of
// episodes. A missing body, an undecodable reply, a wrong code or absent data opens no window and
// lets the next request in.
void VarietyDownloadManager::handleYearList(const Request& r, const std::optional<QByteArray>& body) {
    const auto reply = body ? VarietyReply::decode(*body) : std::nullopt;
    if (!reply || reply->value(QStringLiteral("code")).toString() != QLatin1String(kSuccess) ||
        !reply->contains(QStringLiteral("data"))) {
        m_canShow = true;
        return;
    }
    const QString latest = VarietyReply::latestDate(reply->value(QStringLiteral("timestamp")).toString());
    const QVariantMap data = reply->value(QStringLiteral("data")).toMap();
    const QVariant countValue = reply->value(QStringLiteral("count"));
    const QString count = countValue.typeId() == QMetaType::QString ? countValue.toString()
                                                                    : DownloadValues::idText(countValue);

    // Raised before the loop below, because fetchMonth stores the new number in its callbacks.
    // Replies still under way for the old tree hold pointers into it, and those objects are
    // deleted when m_variety is replaced on the next line.
    ++m_generation;
    m_variety = std::make_unique<Variety>();
    Variety* v = m_variety.get();
    v->downloadSource = r.source;
    v->albumShowName = VarietyReply::albumShowName(r.albumTitle, latest, count);
    v->albumId = r.albumId;
    v->albumPicUrl = r.picUrl;
    v->albumDesc = r.desc;
    v->sourceCode = r.sourceCode;
    v->channelId = r.channelId;
    v->albumName = r.albumTitle;
    v->totalCount = count.toInt();

    // Newest first, so index 0 in both loops means the latest year and its latest month.
    const QStringList years = sortedByNumberDescending(data.keys());
    for (qsizetype i = 0; i < years.size(); ++i) {
        auto yearObj = std::make_unique<VarietyYear>();
        yearObj->year = years[i];
        VarietyYear* year = v->addVarietyYear(std::move(yearObj));
        QStringList months;
        // The month keys are kept as text for the request; only the label below goes through
        // toInt, so a key 09 is shown as 9.
        for (const QVariant& m : data.value(years[i]).toList()) months << DownloadValues::idText(m);
        months = sortedByNumberDescending(months);
        for (qsizetype j = 0; j < months.size(); ++j) {
            auto monthObj = std::make_unique<VarietyMonth>();
            monthObj->month = QStringLiteral("%1月").arg(months[j].toInt());
            VarietyMonth* month = year->addVarietyMonth(std::move(monthObj));
            // The newest month of the newest year is what the window opens on, unless a month
            // reply finds the default episode elsewhere.
            if (i == 0 && j == 0 && !year->bSelected) {
                v->selectedVarietyYear = year;
                year->selectedVarietyMonth = month;
            }
            // The first month of each year is marked, not just that of the newest one. When the
            // user switches years, addButtonCompelete finds this mark and clicks the month, so a
            // year does not come up without a chosen month.
            if (j == 0 && !month->bSelected) {
                month->bSelected = true;
                if (!year->selectedVarietyMonth) year->selectedVarietyMonth = month;
            }
            fetchMonth(r, year, month, years[i], months[j]);
        }
    }
    // Not inside the reply's callback: the window runs a modal loop.
    QTimer::singleShot(0, this, [this] { showVarietySelectionWindow(); });
}

// Year and month are joined without a separator: 2013 and 09 request 201309. The raw pointers to
// the year and month travel with the callback and are valid only for the tree of the stored
// generation.
void VarietyDownloadManager::fetchMonth(const Request& r, VarietyYear* year, VarietyMonth* month,
                                        const QString& yearKey, const QString& monthKey) {
    const QString key = ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey());
    const QUrl url = ServiceConfig::instance().url(
        QStringLiteral("videoInfo"),
        QStringLiteral("/sdvlst/%1/%2/%3%4/?src=%5")
            .arg(ServiceConfig::percentEncoded(r.channelId), ServiceConfig::percentEncoded(r.sourceCode),
                 ServiceConfig::percentEncoded(yearKey), ServiceConfig::percentEncoded(monthKey), key));
    QPointer<VarietyDownloadManager> self(this);
    const quint64 generation = m_generation;
    const QString tvid = r.defaultTvid;
    m_fetch(url, [self, generation, year, month, tvid](std::optional<QByteArray> body) {
        // The generation is compared before the pointers are touched. A failed fetch leaves just
        // this month empty and the rest of the chooser working.
        if (!self || self->m_generation != generation || !body) return;
        self->handleMonth(year, month, tvid, body);
    });
}

// Adds one month's episodes to the tree. The body must hold a value, which the callback in
// fetchMonth has checked, and the generation check there ensures that year and month belong to the
// current m_variety.
void VarietyDownloadManager::handleMonth(VarietyYear* year, VarietyMonth* month, const QString& defaultTvid,
                                         const std::optional<QByteArray>& body) {
    const auto reply = VarietyReply::decode(*body);
    if (!reply || reply->value(QStringLiteral("code")).toString() != QLatin1String(kSuccess)) return;
    Variety* v = m_variety.get();
    for (const QVariant& value : reply->value(QStringLiteral("data")).toList()) {
        const QVariantMap o = value.toMap();
        QString subTitle = o.value(QStringLiteral("tvSbtitle")).toString();
        if (subTitle.isEmpty()) subTitle = o.value(QStringLiteral("videoName")).toString();
        const QString tvYear = o.value(QStringLiteral("tvYear")).toString();
        const QString tvid = DownloadValues::idText(o.value(QStringLiteral("tvId")));
        const QString vid = DownloadValues::idText(o.value(QStringLiteral("vid")));
        // The episode id is the key in m_selected, and both ids go into the download task and the
        // play request, so an entry lacking either is left out.
        if (tvid.isEmpty() || vid.isEmpty()) continue;
        auto itemObj = std::make_unique<VarietyItem>();
        itemObj->tvid = tvid;
        itemObj->vid = vid;
        itemObj->desc = o.value(QStringLiteral("desc")).toString();
        itemObj->duration = o.value(QStringLiteral("timeLength")).toString();
        itemObj->picUrl = o.value(QStringLiteral("tvPicUrl")).toString();
        itemObj->subTitle = subTitle;
        itemObj->name = QStringLiteral("%1 %2").arg(tvYear, subTitle);
        itemObj->bOnlySupportVIPDownload = DownloadValues::flag(o.value(QStringLiteral("mdown")));
        itemObj->order = VarietyReply::episodeOrder(tvYear);
        VarietyItem* item = month->addVarietyItem(std::move(itemObj));
        // Connected before the default episode is ticked below; otherwise that tick would not
        // reach m_selected.
        connect(item, &VarietyItem::bSelectedChanged, this, [this, item] { itemSelectionChanged(item); });
        // The default episode pulls the selection to its own year and month. The year is switched
        // first because clickMonth works on the selected year. Without buttons yet, the marks set
        // here are enough: addButtonCompelete acts on them once the rows are laid out.
        if (!defaultTvid.isEmpty() && defaultTvid == tvid) {
            if (v->selectedVarietyYear != year) {
                v->selectedVarietyYear = year;
                if (year->varietyYearButton) clickYear(year->varietyYearButton);
            }
            year->selectedVarietyMonth = month;
            // Leaves exactly one month of the year marked, which also clears the mark
            // handleYearList put on the newest month.
            for (auto& m : year->varietyMonthArray) m->bSelected = m.get() == month;
            if (month->varietyMonthButton) clickMonth(month->varietyMonthButton);
            item->setBSelected(true);
        }
    }
    // Only the month on display needs a redraw; others are read from the tree when they are
    // clicked. Before the first window opens there is no view and the episodes simply wait in the
    // tree.
    if (v->selectedVarietyYear && v->selectedVarietyYear->selectedVarietyMonth == month && m_view) {
        qInfo("update default selected year and month");
        m_view->reloadVarietyItemViewWithVariety(v);
    }
}

// Builds the window around the finished tree and blocks in the modal loop until it closes. Month
// replies and clicks are still handled meanwhile, so the members they use must be in place before
// the loop starts.
void VarietyDownloadManager::showVarietySelectionWindow() {
    const unsigned rows = m_play ? 5 : 4;
    const int lift = m_play ? 40 : 0;
    m_window = std::make_unique<DownloadPopupWindowController>(m_services);
    m_window->delegate = this;
    ModalWindow* window = m_window->window();
    auto* view = new VarietyView(QRect(63, 0, 510, 10));
    // The delegate and the button factory are set before setVariety, since laying out the rows
    // calls back into them.
    view->rowDelegate = this;
    view->makeItemButton = [this](QWidget* parent) {
        auto* b = new VarietyItemButton(parent);
        connect(b, &ColorTextButton::clicked, this, [this, b] { varietyItemClicked(b); });
        return b;
    };
    m_view = view;
    // The window first, so that the rows the view lays out find their model.
    const int years = int(m_variety->varietyYearArray.size());
    const VarietyYear* sel = m_variety->selectedVarietyYear;
    const int viewHeight = VarietyView::yearRowsHeight(years) +
                           VarietyView::monthRowsHeight(sel ? int(sel->varietyMonthArray.size()) : 0) +
                           VarietyView::episodeAreaHeight(rows);
    // With a view 300 high, download mode gives 300 + 96 + 84 = 480. Play mode takes 40 off,
    // giving 440, which leaves 56 under the view.
    m_window->setFrameHeight(viewHeight + 96 + 84 - lift);
    QWidget* content = window->contentView();
    view->setParent(content);
    // 84 below the top, so 96 (download) or 56 (play) above the bottom.
    view->setGeometry(63, 84, 510, viewHeight);
    view->setVariety(m_variety.get(), rows);
    view->show();
    // The show line is the album's name followed by its counts.
    m_window->setTitleLine(m_variety->albumName, m_variety->albumShowName.mid(m_variety->albumName.size()));
    if (m_play) {
        m_window->setPlayTipOriginx(63);
        window->setTitle(QStringLiteral("播放选集"));
    }
    // A month reply may have ticked the default episode before this window existed, so the count
    // is set here once more.
    m_window->conButton()->setDownloadNum(quint64(m_selected.size()));
    const qint64 code = m_runWindow(window);
    if (code == ModalWindow::kStopResponse) NotificationCenter::defaultCenter().post(kModalWindowClosed);
    // Runs for every end code, so a new request is accepted however the window was closed. The
    // window and the tree stay in memory until the next request replaces them.
    m_canShow = true;
    // Observations end with the window; the picks of the next request start empty.
    if (m_variety)
        for (auto& y : m_variety->varietyYearArray)
            for (auto& m : y->varietyMonthArray)
                for (auto& item : m->varietyItemArray) disconnect(item.get(), nullptr, this, nullptr);
}

// Makes the button for one cell and links it with its model object in both directions, so a click
// finds the model and a model change finds the button. Only the size of the rectangle is applied,
// and the button is returned without a parent. An index outside the tree gives null.
ColorTextButton* VarietyDownloadManager::addButtonWithRect(const QRectF& rect, int type, int index) {
    if (!m_variety) return nullptr;
    if (type == kYearButton) {
        if (index < 0 || size_t(index) >= m_variety->varietyYearArray.size()) return nullptr;
        VarietyYear* year = m_variety->varietyYearArray[size_t(index)].get();
        auto* b = new VarietyYearButton;
        b->resize(rect.size().toSize());
        b->setTitle(year->year);
        b->varietyYear = year;
        year->varietyYearButton = b;
        return b;
    }
    if (type == kMonthButton) {
        // Months are looked up in the selected year, so that must be set before the month row is
        // laid out.
        VarietyYear* year = m_variety->selectedVarietyYear;
        if (!year || index < 0 || size_t(index) >= year->varietyMonthArray.size()) return nullptr;
        VarietyMonth* month = year->varietyMonthArray[size_t(index)].get();
        auto* b = new VarietyMonthButton;
        b->resize(rect.size().toSize());
        b->setTitle(month->month);
        b->varietyMonth = month;
        month->varietyMonthButton = b;
        b->setHeightLight(month == year->selectedVarietyMonth);
        return b;
    }
    return nullptr;
}

// Stands in for the user's first click once a button is in place. The selected year's button lays
// out the month row, and the marked month's button loads the episodes. The casts rely on type
// being the one the button was made with in addButtonWithRect.
void VarietyDownloadManager::addButtonCompelete(ColorTextButton* button, int type, int) {
    if (type == kYearButton) {
        auto* b = static_cast<VarietyYearButton*>(button);
        if (m_variety && b->varietyYear == m_variety->selectedVarietyYear) clickYear(b);
    } else if (type == kMonthButton) {
        auto* b = static_cast<VarietyMonthButton*>(button);
        if (b->varietyMonth && b->varietyMonth->bSelected) clickMonth(b);
    }
    if (m_view) m_view->update();
}

void VarietyDownloadManager::buttonClicked(ColorTextButton* button, const QList<ColorTextButton*>&) {
    if (qobject_cast<VarietyYearButton*>(button)) clickYear(button);
    else if (qobject_cast<VarietyMonthButton*>(button)) clickMonth(button);
}

// Marks one year and clears the rest, in the tree and on the buttons that exist. The selected year
// is stored before the month layout is requested, because addButtonWithRect reads it to build the
// new row.
void VarietyDownloadManager::clickYear(ColorTextButton* button) {
    auto* b = static_cast<VarietyYearButton*>(button);
    if (!b->varietyYear || !m_variety) return;
    for (auto& y : m_variety->varietyYearArray) {
        y->bSelected = y.get() == b->varietyYear;
        if (y->varietyYearButton) y->varietyYearButton->setHeightLight(y->bSelected);
    }
    m_variety->selectedVarietyYear = b->varietyYear;
    if (m_view) m_view->varietyMonthLayoutWithMonthCount(int(b->varietyYear->varietyMonthArray.size()));
}

// Only months of the selected year are touched, so each other year keeps its own chosen month for
// when the user returns to it. The select-all box is then set from this month's stored flag, as
// the one box serves all months.
void VarietyDownloadManager::clickMonth(ColorTextButton* button) {
    auto* b = static_cast<VarietyMonthButton*>(button);
    VarietyYear* year = m_variety ? m_variety->selectedVarietyYear : nullptr;
    if (!b->varietyMonth || !year) return;
    for (auto& m : year->varietyMonthArray) {
        m->bSelected = m.get() == b->varietyMonth;
        if (m->varietyMonthButton) m->varietyMonthButton->setHeightLight(m->bSelected);
    }
    year->selectedVarietyMonth = b->varietyMonth;
    if (m_window) {
        m_window->allSelectedImg()->setChecked(b->varietyMonth->bAllSelected);
        m_window->allSelectedImg()->update();
    }
    if (m_view) m_view->reloadVarietyItemViewWithVariety(m_variety.get());
}

// Ticks by the user, by select-all and by the default episode all arrive here. Picks are kept by
// episode id across months and years, so changing the displayed month loses none.
void VarietyDownloadManager::itemSelectionChanged(VarietyItem* item) {
    if (item->bSelected()) m_selected.insert(item->tvid, item);
    else m_selected.remove(item->tvid);
    qInfo().noquote() << QStringLiteral("VarietyDownload selectedCount = %1").arg(m_selected.size());
    setConfirmCount();
}

void VarietyDownloadManager::setConfirmCount() {
    if (m_window) m_window->conButton()->setDownloadNum(quint64(m_selected.size()));
}

// Applies to the displayed month only. Each item reports its change through itemSelectionChanged,
// which maintains m_selected, and the flag is stored on the month so clickMonth can restore the
// box.
void VarietyDownloadManager::onAllSelectButtonClicked(CheckBox* box) {
    VarietyYear* year = m_variety ? m_variety->selectedVarietyYear : nullptr;
    VarietyMonth* month = year ? year->selectedVarietyMonth : nullptr;
    if (!month) return;
    month->bAllSelected = box->checked();
    for (auto& item : month->varietyItemArray) item->setBSelected(month->bAllSelected);
    setConfirmCount();
    if (m_view) m_view->reloadVarietyItemViewWithVariety(m_variety.get());
}

// Needs a current m_variety. The album_id entry carries the source code, whereas the purchase
// prompt and the play request use the album id. The picture quality is read from the settings on
// each call, so a change made while the window is open counts.
QVariantMap VarietyDownloadManager::taskFor(const VarietyItem& item) const {
    const Variety& v = *m_variety;
    return {{QStringLiteral("album_id"), v.sourceCode},
            {QStringLiteral("name"), v.albumName},
            {QStringLiteral("tv_name"), item.name},
            {QStringLiteral("tv_id"), item.tvid},
            {QStringLiteral("vid"), item.vid},
            {QStringLiteral("play_length"), item.duration},
            {QStringLiteral("video_image"), item.picUrl},
            {QStringLiteral("short_title"), item.subTitle},
            {QStringLiteral("desc"), item.desc},
            {QStringLiteral("video_order"), item.order},
            {QStringLiteral("definite"), DownloadValues::idText(downloadSettings().value(QStringLiteral("downloadBitStream")))},
            {QStringLiteral("category_id"), v.channelId},
            {QStringLiteral("dlsource"), Utils::getStringDownloadSource(v.downloadSource)},
            {QStringLiteral("video_type"), 2},
            {QStringLiteral("total_count"), v.totalCount}};
}

// The picks go out as one batch or not at all. If a non-member has three picks and one is for
// members only, no task is queued and the purchase prompt is posted instead.
void VarietyDownloadManager::onConfirmButtonClicked() {
    if (!m_variety) return;
    const bool member = DownloadValues::isActiveMember();
    QVariantList tasks;
    bool needsMembership = false;
    for (const QPointer<VarietyItem>& item : m_selected) {
        // The pointers in m_selected turn null when their episode is deleted with its tree, and
        // such entries are skipped.
        if (!item) continue;
        if (item->bOnlySupportVIPDownload && !member) {
            needsMembership = true;
            break;
        }
        tasks.append(taskFor(*item));
    }
    if (needsMembership) {
        DownloadValues::postBuyVipLater(m_variety->albumId);
        return;
    }
    const QVariantMap request{{QStringLiteral("task"), tasks}};
    if (m_services.sendStartDownloadLog)
        m_services.sendStartDownloadLog(QString::number(m_selected.size()),
                                        Utils::getStringDownloadSource(m_variety->downloadSource), m_variety->channelId);
    if (m_services.prepareToDownload) m_services.prepareToDownload(request);
}

// Acts in play mode only; in download mode a click reaches the picks through the item's own
// selection signal.
void VarietyDownloadManager::varietyItemClicked(VarietyItemButton* button) {
    if (m_play && button->varietyItem) playMovieWithVarietyItem(button->varietyItem);
}

void VarietyDownloadManager::playMovieWithVarietyItem(VarietyItem* item) {
    const QVariantMap dic{{QStringLiteral("albumid"), m_variety->albumId},
                          {QStringLiteral("tvid"), item->tvid},
                          {QStringLiteral("vid"), item->vid},
                          {QStringLiteral("playsource"), QStringLiteral("036")},
                          {QStringLiteral("channelid"), m_variety->channelId},
                          {QStringLiteral("name"), QString()},
                          {QStringLiteral("area"), QStringLiteral("c_swan")},
                          {QStringLiteral("purl"), QString()},
                          {QStringLiteral("filename"), QString()},
                          {QStringLiteral("playtime"), QString()},
                          {QStringLiteral("ispurchase"), false},
                          {QStringLiteral("tvIndex"), QStringLiteral("-1")}};
    // The window is closed before playback is handed over. The dictionary already holds copies of
    // the ids, so it does not depend on the window.
    if (m_window) m_window->window()->closeWindow(1001);
    if (m_services.playMovieByDic) m_services.playMovieByDic(dic);
}
