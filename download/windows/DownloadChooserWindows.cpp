/*
 * Turns a download request into either one task or the series chooser. The two show methods take
 * the album id out of their request and pass it to netWorkAccess, which fetches the album
 * information and hands a usable reply to downloadInformationWithNet. That method counts the
 * episodes: none ends the request, one goes through singleTask to the services, more fill the
 * chooser and run it modally from the event loop. m_busy spans the handling of a reply up to the
 * end of the modal run, and replies arriving meanwhile are dropped. Dated programmes are passed
 * straight to their own manager.
 */
#include "download/windows/DownloadChooserWindows.h"

#include "download/windows/DownloadFormats.h"
#include "foundation/AlertHook.h"
#include "foundation/AppGlobals.h"
#include "foundation/ServiceConfig.h"
#include "foundation/Utils.h"
#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"
#include "ui/ModalWindow.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace {

// Stands for "no episode preselected". It is all ones because 0 is an order a request can carry.
constexpr quint64 kNoOrder = ~quint64(0);

// Calls `done` once on every path: with the object on success, and with nothing on a transfer
// error, an empty body, or a body that is not a JSON object. The caller therefore needs no error
// handling beyond testing the optional.
void defaultAlbumFetch(const QString& albumId, std::function<void(std::optional<QJsonObject>)> done) {
    const QString key = ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey());
    const QUrl url = ServiceConfig::instance().url(
        QStringLiteral("albumInfo"),
        QStringLiteral("/r/dolv/album/b/%1/json/?src=%2").arg(ServiceConfig::percentEncoded(albumId), key));
    HttpClient::shared().send(HttpRequest::serviceFormPost(url), [done](const HttpResponse& r) {
        if (r.transferFailed()) {
            qWarning().noquote() << QStringLiteral("netWorkAccess-addRequest Httperror:%1%2").arg(r.errorString).arg(r.errorCode);
            done(std::nullopt);
            return;
        }
        if (r.body.isEmpty()) {
            done(std::nullopt);
            return;
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            qWarning().noquote() << QStringLiteral("netWorkAccess - NSJSONSerialization JSONObjectWithData ERROR %1")
                                        .arg(error.errorString());
            done(std::nullopt);
            return;
        }
        done(doc.object());
    });
}

// A string is taken as it stands; any other type goes through idText, since a JSON id may come as
// a number or as text.
QString textOf(const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    return v.typeId() == QMetaType::QString ? v.toString() : DownloadValues::idText(v);
}

}  // namespace

// The chooser and the variety manager are held by reference, so both must outlive this object. The
// fetch and the modal run start with their defaults and can be replaced through the setters.
DownloadChooserWindows::DownloadChooserWindows(DownloadPopupWindowController& series, VarietyDownloadManager& variety,
                                               DownloadWindowServices services, QObject* parent)
    : QObject(parent), m_series(series), m_variety(variety), m_services(std::move(services)), m_fetch(defaultAlbumFetch),
      m_runSeries([this] { return m_series.runModal(); }) {}

void DownloadChooserWindows::showDownloadWindow(const QVariantMap& request) {
    netWorkAccess(DownloadValues::idText(request.value(QStringLiteral("albumDocInfo")).toMap().value(QStringLiteral("albumId"))),
                  kNoOrder, 1);
}

// A request without `videoOrder` gives order 0, which is then preselected. A value of -1 converts
// to all ones, the same as kNoOrder, and preselects nothing.
void DownloadChooserWindows::showDownloadWindowThroughPlayWindow(const QVariantMap& request) {
    netWorkAccess(DownloadValues::idText(request.value(QStringLiteral("albumId"))),
                  quint64(request.value(QStringLiteral("videoOrder")).toLongLong()), 0);
}

void DownloadChooserWindows::netWorkAccess(const QString& albumId, quint64 order, int source) {
    if (albumId.isEmpty()) return;
    // The reply may come after this object is gone; the guarded pointer turns null then and the
    // reply is ignored.
    QPointer<DownloadChooserWindows> self(this);
    m_fetch(albumId, [self, order, source](std::optional<QJsonObject> reply) {
        if (self && reply) self->downloadInformationWithNet(*reply, order, source);
    });
}

// Every early return has to clear m_busy, or all later replies would be refused. On the series
// path it stays set on return, and showSeriesDownloadWindow clears it.
void DownloadChooserWindows::downloadInformationWithNet(const QJsonObject& albumInfo, quint64 order, int source) {
    if (m_busy) return;
    const QVariantMap reply = albumInfo.toVariantMap();
    const bool needsMembership = DownloadValues::flag(reply.value(QStringLiteral("album")).toMap().value(QStringLiteral("mdown")));
    m_busy = true;
    m_series.whichType = 1;
    m_series.dicVideoInfo = reply;
    const QVariantList videos = DownloadPopupWindowController::episodesOf(reply, 1);
    const int n = int(videos.size());
    if (n == 0) {
        qInfo().noquote() << QStringLiteral("downloadInformationWithNet set_count = 0; %1")
                                 .arg(QString::fromUtf8(QJsonDocument(albumInfo).toJson(QJsonDocument::Compact)));
        m_busy = false;
        return;
    }
    if (n == 1) {
        // A single episode needs no chooser. When the album's `mdown` flag is set and the user is
        // no active member, the membership window is asked for in place of the download.
        const QVariantMap entry = videos.first().toMap();
        if (needsMembership && !DownloadValues::isActiveMember())
            NotificationCenter::defaultCenter().post(kShowBuyVipWindow, nullptr,
                                                     {{QStringLiteral("albumId"), textOf(entry, "album_id")}});
        else
            downloadSingleVideo(entry, source);
        m_busy = false;
        return;
    }
    // The counts alone, put after the name by the title line.
    const QString counts = DownloadText::seriesTitleLine(
        QString(), n, reply.value(QStringLiteral("album")).toMap().value(QStringLiteral("sets_count")).toInt());
    if (order != kNoOrder) m_series.buttonsHasSelected.insert(order);
    m_series.showWindow();
    m_series.downloadSource = source;
    m_series.setTitleLine(reply.value(QStringLiteral("name")).toString(), counts);
    m_series.putAllButtons(quint64(n));
    // Run from the event loop, so that this method and the fetch callback return before the modal
    // run blocks. With `this` as context the call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this] { showSeriesDownloadWindow(); });
}

// Blocks until the chooser closes. The selection is cleared whatever the response was, and before
// m_busy allows the next reply to fill the same window.
void DownloadChooserWindows::showSeriesDownloadWindow() {
    if (m_runSeries() == ModalWindow::kStopResponse) NotificationCenter::defaultCenter().post(kModalWindowClosed);
    m_series.cleanSets();
    m_busy = false;
}

// Order "0", type 0 and a total of 1 mark a task outside any series. The bit stream is read from
// the settings at the time of the call.
std::optional<QVariantMap> DownloadChooserWindows::singleTask(const QVariantMap& e, int source) {
    const QString albumId = textOf(e, "album_id");
    if (albumId.isEmpty()) return std::nullopt;
    QVariantMap task{{QStringLiteral("album_id"), albumId},
                     {QStringLiteral("definite"), DownloadValues::idText(downloadSettings().value(QStringLiteral("downloadBitStream")))},
                     {QStringLiteral("dlsource"), Utils::getStringDownloadSource(source)},
                     {QStringLiteral("video_order"), QStringLiteral("0")},
                     {QStringLiteral("video_type"), 0},
                     {QStringLiteral("total_count"), 1}};
    // These three are left out when the entry lacks them, whereas the fields in the loop below are
    // then put in as empty strings. `tv_name` goes in twice, as `name` and under its own key.
    if (e.contains(QStringLiteral("tv_name"))) task.insert(QStringLiteral("name"), e.value(QStringLiteral("tv_name")));
    if (e.contains(QStringLiteral("tv_id"))) task.insert(QStringLiteral("tv_id"), textOf(e, "tv_id"));
    if (e.contains(QStringLiteral("vid"))) task.insert(QStringLiteral("vid"), e.value(QStringLiteral("vid")));
    for (const char* key : {"tv_name", "short_title", "desc", "category_id", "play_length", "video_image"})
        task.insert(QString::fromLatin1(key), e.value(QString::fromLatin1(key), QString()));
    return task;
}

void DownloadChooserWindows::downloadSingleVideo(const QVariantMap& entry, int source) {
    const auto task = singleTask(entry, source);
    if (!task) return;
    // Checked before the log and the hand-over, so a refused episode leaves no start record. An
    // entry without `is_purchase` counts as 0 and passes.
    if (entry.value(QStringLiteral("is_purchase")).toInt() != 0) {
        showForbidDownloadAlert();
        return;
    }
    if (m_services.sendStartDownloadLog)
        m_services.sendStartDownloadLog(QStringLiteral("1"), Utils::getStringDownloadSource(source),
                                        DownloadValues::idText(task->value(QStringLiteral("category_id"))));
    if (m_services.prepareToDownload) m_services.prepareToDownload({{QStringLiteral("task"), QVariantList{*task}}});
}

void DownloadChooserWindows::parseVarietyDownloadData(const QVariantMap& data, int source, bool isSupportPlay) {
    m_variety.parseVarietyDownloadData(data, source, isSupportPlay);
}

// The leading `::` selects the free function; without it the method would call itself without end.
void DownloadChooserWindows::showForbidDownloadAlert() { ::showForbidDownloadAlert(); }
