/*
 * Turns the engine's numbered advertisement callbacks into calls on the overlay, and the user's
 * clicks into engine commands and browser openings. An event enters through onAdCallBack() on the
 * engine's thread, which reads its parameters and queues a private handler through the toMain
 * hook. Engine, overlay and window are reached through hooks that are tested before use, so an
 * unset one skips its step. The last pause advertisement offered stays in m_adPingbackInfo, from
 * which its later reports and its click address are taken.
 */
#include "player/AdController.h"

#include "engines/krelsdk/KrelPlayer.h"
#include "player/AdOverlayPort.h"
#include "player/PlayerEngine.h"
#include "player/PlayerLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {

// A JSON value in its compact text form.
QByteArray compact(const QJsonValue& value) {
    // QJsonDocument takes only an array or object at the top, so the value is wrapped in a
    // one-element array and the brackets are cut off again: 7 becomes "[7]", then "7". Strings
    // keep their quotes and escapes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

}  // namespace

AdController::AdController(Hooks hooks)
    : m_hooks(std::move(hooks)), m_quietOverlay(std::make_unique<AdOverlayPort>()) {}

// Defined here because the header only forward-declares AdOverlayPort, and unique_ptr needs the
// whole type to delete it. m_alive goes with the object, which expires the weak copies held by
// queued work.
AdController::~AdController() = default;

AdOverlayPort* AdController::overlay() const {
    AdOverlayPort* port = m_hooks.overlay ? m_hooks.overlay() : nullptr;
    // The quiet port stands in when no overlay exists, so callers use the result without a null
    // check.
    return port ? port : m_quietOverlay.get();
}

QUrl AdController::webAddress(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? url : QUrl();
}

QByteArray AdController::pauseAdReport(const QVariantMap& info, int action) {
    QByteArray out("{");
    const auto add = [&out](const char* key, const QJsonValue& value) {
        // More than the opening brace means an entry is already there. With ad_id 7, no url and
        // action 2 the report is {"ad_id":7,"action_type":2}; without ad_id it is {}.
        if (out.size() > 1) out += ',';
        out += compact(QString::fromLatin1(key)) + ':' + compact(value);
    };
    if (info.contains(QStringLiteral("ad_id"))) {
        add("ad_id", QJsonValue::fromVariant(info.value(QStringLiteral("ad_id"))));
        add("action_type", action);
        if (info.contains(QStringLiteral("url"))) {
            add("url", QJsonValue::fromVariant(info.value(QStringLiteral("url"))));
            add("failure", action == PictureFailed ? 3 : -1);
        }
    }
    return out + '}';
}

// --- the engine's callback (engine thread) ----------------------------------------

void AdController::onAdCallBack(int type, void* param1, void* param2) {
    // The work holds only a weak share of m_alive and tests it when it runs, not when it is
    // queued: the controller may be destroyed in between, and `this` would then dangle.
    std::weak_ptr<bool> alive = m_alive;
    const auto queue = [this, alive](std::function<void()> work) {
        if (!m_hooks.toMain) return;
        m_hooks.toMain([alive, work = std::move(work)] {
            if (!alive.expired()) work();
        });
    };
    switch (type) {
    case 0: {
        if (!param1 || !param2) return;
        const int event = *static_cast<int*>(param1);
        const int slot = *static_cast<int*>(param2);
        if (event == 1) {
            // Asked here rather than in the queued work, so the handler gets the time left at the
            // moment of the event.
            const int remaining = countDownMs();
            queue([this, remaining, slot] { adStarted(remaining, slot); });
        } else if (event == 0) {
            queue([this, slot] { adEnded(slot); });
        }
        return;
    }
    case 1:
        queue([this] { clickUrlChanged(); });
        return;
    case 4: {
        // The text is copied and parsed before queueing, so nothing queued points into the
        // engine's memory. Text that is null, not JSON or without a "pause_ad" array gives an
        // empty map, which pauseAdOffered() takes as no new offer.
        const QByteArray text = param1 ? QByteArray(static_cast<const char*>(param1)) : QByteArray();
        const QJsonArray list =
            QJsonDocument::fromJson(text).object().value(QStringLiteral("pause_ad")).toArray();
        const QVariantMap offered = list.isEmpty() ? QVariantMap() : list.first().toObject().toVariantMap();
        queue([this, offered] { pauseAdOffered(offered); });
        return;
    }
    default:
        return;
    }
}

int AdController::countDownMs() {
    int remaining = 0;
    if (PlayerEngine* e = engine()) e->excuteAdCommand(CountDown, &remaining, nullptr);
    return remaining;
}

// --- main thread -------------------------------------------------------------------

void AdController::adStarted(int countDownMs, int slot) {
    m_isSkipAdViewHidden = true;
    m_isPauseAdViewHidden = true;
    AdOverlayPort* port = overlay();
    if (m_hooks.isFullScreen && m_hooks.isFullScreen()) {
        port->layoutForFullScreenAd(true);
        if (PlayerEngine* e = engine()) e->Zoom(100);
    }
    port->showAdOverlay(countDownMs / 1000);
    // A query, not a click: passing true here would send the engine the Click command without the
    // user having clicked.
    port->setAdClickUrl(getADClickUrl(false));
    port->hidePreviewImages();
    port->setAdSensitiveButtonsEnabled(false);
    if (slot == 0 && m_hooks.announceAdStart) m_hooks.announceAdStart();
}

void AdController::adEnded(int slot) {
    AdOverlayPort* port = overlay();
    // Slots 0 and 2 undo what adStarted() did to the overlay, layout, zoom and buttons; slot 1
    // concerns the pause advertisement alone. Other slots change nothing.
    if (slot == 0 || slot == 2) {
        if (port->isAdOverlayVisible()) port->hideAdOverlay();
        if (m_hooks.isFullScreen && m_hooks.isFullScreen()) {
            port->layoutForFullScreenAd(false);
            if (m_hooks.applyCustomZoom) m_hooks.applyCustomZoom();
        }
        // Decided by the video and not simply switched back on; without the hook the button is
        // disabled.
        port->setDownloadButtonEnabled(m_hooks.isDownloadable && m_hooks.isDownloadable());
        port->setAdSensitiveButtonsEnabled(true);
        if (m_hooks.announceAdEnd) m_hooks.announceAdEnd();
    } else if (slot == 1) {
        if (port->isPauseAdVisible()) {
            port->hidePauseAd();
            sendPausedAdPingback(EndedByEngine);
        }
    }
}

void AdController::clickUrlChanged() {
    overlay()->setAdClickUrl(getADClickUrl(false));
}

void AdController::pauseAdOffered(const QVariantMap& offered) {
    // An empty offer keeps the previous one, which may then be shown again.
    if (!offered.isEmpty()) m_adPingbackInfo = offered;
    if (m_adPingbackInfo.isEmpty()) return;
    // The width must exceed 500, so 500 itself is too narrow. An unset hook counts as not
    // showable.
    const bool canShow = m_hooks.videoViewWidth && m_hooks.videoViewWidth() > 500 && m_hooks.coreState &&
                         m_hooks.coreState() == KrelPlayer::kCorePaused;
    // Where it cannot be shown nothing else happens: the advertiser's page
    // opens only when the user clicks.
    if (!canShow) return;
    const QUrl picture = webAddress(m_adPingbackInfo.value(QStringLiteral("url")).toString());
    if (!picture.isValid() || !m_hooks.loadPicture) {
        sendPausedAdPingback(PictureFailed);
        return;
    }
    // Copied so that the picture is shown with the entries it was loaded for, even if another
    // offer replaces the member meanwhile.
    const QVariantMap info = m_adPingbackInfo;
    std::weak_ptr<bool> alive = m_alive;
    m_hooks.loadPicture(picture, [this, alive, info](const QImage& image) {
        if (alive.expired()) return;
        if (image.isNull()) {
            sendPausedAdPingback(PictureFailed);
            return;
        }
        // Playback may have resumed while the picture came.
        if (m_hooks.coreState && m_hooks.coreState() != KrelPlayer::kCorePaused) return;
        overlay()->showPauseAd(image, info);
        sendPausedAdPingback(Shown);
    });
}

int AdController::getAdCountDownTime() {
    // Whole seconds, rounded down: 15900 ms gives 15, and 999 ms gives 0.
    return countDownMs() / 1000;
}

QUrl AdController::getADClickUrl(bool click) {
    char buffer[kUrlBufferSize];
    // Zeroed so that without an engine, or when the engine writes nothing, the text is empty and
    // so is the address.
    std::memset(buffer, 0, sizeof buffer);
    int size = kUrlBufferSize;
    if (PlayerEngine* e = engine()) e->excuteAdCommand(click ? Click : ClickQuery, buffer, &size);
    // Ends the text inside the buffer whatever was written, since fromUtf8() reads up to the first
    // zero byte.
    buffer[kUrlBufferSize - 1] = '\0';
    return webAddress(QString::fromUtf8(buffer));
}

void AdController::adClicked() {
    const QUrl url = getADClickUrl(true);
    if (url.isValid() && m_hooks.openUrl) m_hooks.openUrl(url);
}

void AdController::skipAdButtonClicked() {
    if (m_hooks.togglePause) m_hooks.togglePause();
    overlay()->showSkipPanel();
    if (PlayerEngine* e = engine()) {
        e->excuteAdCommand(SkipOpened, nullptr, nullptr);
        e->excuteAdCommand(SkipOpened2, nullptr, nullptr);
    }
}

void AdController::continueAdWhenCloseSkipAdView() {
    if (m_hooks.toggleResume) m_hooks.toggleResume();
    if (PlayerEngine* e = engine()) e->excuteAdCommand(SkipClosed, nullptr, nullptr);
}

void AdController::sendPausedAdPingback(int action) {
    if (m_adPingbackInfo.isEmpty()) return;
    // Not const because the command takes a plain void pointer. The bytes belong to this local and
    // last only until the function returns.
    QByteArray report = pauseAdReport(m_adPingbackInfo, action);
    if (PlayerEngine* e = engine()) e->excuteAdCommand(PauseAdReport, report.data(), nullptr);
}

void AdController::sendClickSkipAdViewPingback() {
    if (PlayerEngine* e = engine()) e->excuteAdCommand(SkipPictureClicked, nullptr, nullptr);
}

void AdController::pauseAdClicked() {
    // Reported even when the advertisement has no usable address to open.
    sendPausedAdPingback(Clicked);
    const QUrl url = webAddress(m_adPingbackInfo.value(QStringLiteral("click_through_url")).toString());
    if (url.isValid() && m_hooks.openUrl) m_hooks.openUrl(url);
}

void AdController::showSkipAdTipView() {
    if (m_hooks.showTip) m_hooks.showTip(QStringLiteral("skip_ad"));
}
