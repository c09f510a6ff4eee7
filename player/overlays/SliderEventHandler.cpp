/*
 * Translates slider notifications into hover tips, strip resizing and seeks. Entering or moving
 * expands the strip and restarts a delayed relayout that makes it compact again. A drag only
 * previews the time and holds the progress timer; the seek happens on mouse up, through SeekPort.
 * m_dragged links these steps: it is set by a drag, keeps the strip from shrinking meanwhile, and
 * is cleared on release.
 */
#include "player/overlays/SliderEventHandler.h"

#include "platform/NotificationCenter.h"
#include "player/overlays/DelayedRequests.h"
#include "player/overlays/IdleHider.h"
#include "player/overlays/PlaySlider.h"
#include "player/overlays/SeekPort.h"
#include "player/overlays/TimeText.h"

namespace {
const QString kRelayout = QStringLiteral("relayoutSliderWindow");
}  // namespace

SliderEventHandler::SliderEventHandler(PlaySlider* slider, SliderViews* views, SeekPort* seeks, IdleHider* idle,
                                       DelayedRequests* requests)
    : m_slider(slider), m_views(views), m_seeks(seeks), m_idle(idle), m_requests(requests), m_receiver(new QObject) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    auto on = [&](const char* name, auto handler, QObject* from) {
        // All handlers are registered for m_receiver, as this class is not a QObject; the last
        // argument limits them to one sender, or to none with null.
        center.addObserver(QString::fromLatin1(name), m_receiver, handler, from);
    };
    on("PLAY_SLIDER_MOUSEENTERED", [this](const Notification& n) { sliderMouseEntered(n.userInfo); }, slider);
    on("PLAY_SLIDER_MOUSEMOVED", [this](const Notification& n) { sliderMouseMoved(n.userInfo); }, slider);
    on("PLAY_SLIDER_MOUSEEXIT", [this](const Notification&) { sliderMouseExit(); }, slider);
    on("PLAY_SLIDER_DRAGGED", [this](const Notification& n) { sliderMouseDragged(n.userInfo); }, slider);
    on("PLAY_SLIDER_MOUSEUP", [this](const Notification& n) { sliderMouseUp(n.userInfo); }, slider);
    // The slider and its points post these.
    on("PLAY_SLIDER_MOUSEDOWN", [this](const Notification&) { sliderMouseDown(); }, nullptr);
    on("PLAYER_VIEW_MOUSE_EXITED", [this](const Notification&) { movieViewExited(); }, nullptr);
    slider->setStepHandler([this](bool forward) { m_seeks->step(forward); });
}

SliderEventHandler::~SliderEventHandler() {
    // The delayed requests and the step handler capture this, so both are withdrawn before the
    // object goes. The slider may already be gone, hence the check.
    m_requests->cancelAll(kOwner);
    if (m_slider) m_slider->setStepHandler({});
    delete m_receiver;
}

void SliderEventHandler::scheduleRelayout() {
    m_requests->schedule(kOwner, kRelayout, kRelayoutDelayMs, [this] { m_views->relayoutSliderWindow(); });
}

bool SliderEventHandler::beyondTryAndSee(double ms) const {
    if (m_seeks->isCasting()) return false;
    const qint64 end = m_seeks->tryAndSeeEnd();
    // An end of 0 means no limit. The end itself is still allowed: with an end of 360000, 360000
    // passes and 360001 is beyond.
    return end != 0 && ms > double(end);
}

void SliderEventHandler::hover(const QVariantMap& info, bool onEntry) {
    // Zero, also when the key is absent, means the bar itself and shows the time tip; a positive
    // flag shows the forward tip and a negative one the back tip.
    const int flag = info.value(QStringLiteral("forwardBackFlag")).toInt();
    if (flag == 0) {
        if (onEntry) m_canShowPreviewImages = true;
        const QPointF point = PlaySlider::pointFromText(info.value(QStringLiteral("POINT")).toString());
        m_views->hideNotice();
        m_views->hideStepTip();
        // FLOATVALUE is in milliseconds and the text takes whole seconds: 125900 becomes 125.
        m_views->showTimeTip(timeText(qint64(info.value(QStringLiteral("FLOATVALUE")).toDouble() / 1000)), point.x(),
                             false);
        return;
    }
    m_views->hideTimeTip();
    m_views->showStepTip(flag > 0, onEntry);
}

void SliderEventHandler::sliderMouseEntered(const QVariantMap& info) {
    m_requests->cancel(kOwner, kRelayout);
    m_views->expandSlider();
    if (!info.isEmpty()) hover(info, true);
    scheduleRelayout();
}

void SliderEventHandler::sliderMouseMoved(const QVariantMap& info) {
    // Cancelled and scheduled anew on every move, so the strip shrinks 5 seconds after the last
    // one.
    m_requests->cancel(kOwner, kRelayout);
    m_idle->cancelIdleStep();
    m_views->expandSlider();
    // A visible notice is left alone by moves, since hover() over the bar would hide it; entering
    // the slider does replace it.
    if (!m_views->isNoticeShown()) hover(info, false);
    scheduleRelayout();
}

void SliderEventHandler::sliderMouseExit() {
    m_canShowPreviewImages = false;
    // Only what the slider itself asked for: the window's own idle step stays.
    m_requests->cancelAll(kOwner);
    m_views->hideTimeTip();
    m_views->hideStepTip();
    // During a drag the pointer may leave the slider, and the strip must stay expanded until the
    // release.
    if (!m_dragged) scheduleRelayout();
}

void SliderEventHandler::movieViewExited() {
    m_views->hideTimeTip();
    m_views->hideStepTip();
    if (!m_dragged) scheduleRelayout();
}

void SliderEventHandler::sliderMouseDown() {
    if (beyondTryAndSee(m_slider->currentValue())) return;
    m_requests->cancel(kOwner, kRelayout);
    m_idle->cancelIdleStep();
    m_slider->update();
}

void SliderEventHandler::sliderMouseDragged(const QVariantMap& info) {
    m_dragged = true;
    if (beyondTryAndSee(m_slider->currentValue())) {
        // The drag has already moved the slider's value, so it is put back to the playing position
        // before the purchase page is asked for.
        m_slider->setCurrentValue(double(m_seeks->currentPosition()));
        m_seeks->showBuyVipView(QStringLiteral("2"));
        return;
    }
    // Held until sliderMouseUp() starts it again, so progress updates do not pull the slider away
    // from the pointer.
    m_seeks->stopProgress();
    const double value = info.value(QStringLiteral("FLOATVALUE")).toDouble();
    m_views->setCurrentTimeLabel(qint64(value));
    m_views->hideNotice();
    m_views->hideStepTip();
    const QPointF point = PlaySlider::pointFromText(info.value(QStringLiteral("POINT")).toString());
    m_views->showTimeTip(timeText(qint64(value / 1000)), point.x(), true);
    m_slider->update();
}

void SliderEventHandler::sliderMouseUp(const QVariantMap& info) {
    // Read first, because a refused seek overwrites the slider's value below.
    const double t = m_slider->currentValue();
    const bool casting = m_seeks->isCasting();
    // The television's seeks are not counted.
    if (m_dragged && !casting) m_seeks->sliderDragged();
    // A drag released off the bar leaves the pointer elsewhere, so the idle step is scheduled
    // here.
    if (m_dragged && !info.value(QStringLiteral("inSliderBar")).toBool()) {
        m_idle->scheduleIdleStep(IdleHider::kIdleDelayMs);
    }
    m_dragged = false;
    // Paused before the seek: the seek resumes it (not the television's).
    const bool resume = !casting && m_seeks->isPaused();
    if (!m_seeks->seekTo(qint64(t), 1)) {
        // The seek was refused, so the slider returns to where playback really is.
        m_slider->setCurrentValue(double(m_seeks->currentPosition()));
    } else if (!casting) {
        if (resume) m_seeks->resume();
        if (m_views->isNoticeShown()) m_views->hideNotice();
    }
    // Needed after a refused seek too, as a drag may have stopped the timer.
    m_seeks->startProgress();
    m_views->hideTimeTip();
    m_slider->update();
}
