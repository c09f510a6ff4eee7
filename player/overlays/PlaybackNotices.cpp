/*
 * Decides which notice a resumed or nearly finished video gets, and shows it. The two static
 * methods hold the timing rules and touch no view; the show methods turn their result into a tip,
 * through a hook, or into the one shared label. Every label goes through showLabel, which also
 * schedules its hiding.
 */
#include "player/overlays/PlaybackNotices.h"

#include "platform/Numbers.h"
#include "player/overlays/DelayedRequests.h"
#include "player/overlays/TimeText.h"
#include "player/overlays/TitleTrailerView.h"

namespace {

QString spaced(const QString& text) {
    return QStringLiteral(" %1 ").arg(text);
}

}  // namespace

PlaybackNotices::PlaybackNotices(TitleTrailerView* label, DelayedRequests* requests, Hooks hooks)
    : m_label(label), m_requests(requests), m_hooks(std::move(hooks)) {}

// Positions up to 2000 ms count as a fresh start. A local file shows its real position, other
// videos the start time they were given.
PlaybackNotices::ResumeNotice PlaybackNotices::resumeNotice(const ResumeFacts& f) {
    if (f.positionMs < 2001) return {};
    if (f.localFile) return {ResumeNotice::ContinueTip, spaced(timeTextForMs(f.positionMs))};
    const qint64 s = f.positionMs / 1000;
    const qint64 b = f.bt.toLongLong();
    // Compared in whole seconds: for an opening that ends at 90, positions from 85000 to 95999 ms
    // match.
    if (b > 0 && s - 5 <= b && b <= s + 5) {
        // Resumed at the end of the opening: the label, or nothing.
        if (f.skipTitleTrailer && f.sliderShown && !f.tipShown) return {ResumeNotice::OpeningLabel, timeText(b)};
        return {};
    }
    if (f.playTime.isEmpty() || f.playTime == QLatin1String("0") || f.playTime == QLatin1String("-0.001")) return {};
    return {ResumeNotice::ContinueTip, spaced(timeText(Numbers::integerOf<qint64>(f.playTime.toDouble()).value_or(0)))};
}

// For an ending at 600 s this holds from 597001 to 597999 ms. The window is under a second, so
// sparser ticks can step over it, while denser ones can hit it more than once.
bool PlaybackNotices::endingNoticeDue(qint64 positionMs, qint64 etSeconds) {
    const qint64 ahead = positionMs + 3000;
    return etSeconds > 0 && etSeconds * 1000 < ahead && ahead < etSeconds * 1000 + 1000;
}

void PlaybackNotices::showContinuePlayTipsView(const ResumeFacts& facts) {
    const ResumeNotice notice = resumeNotice(facts);
    switch (notice.kind) {
    case ResumeNotice::None:
        return;
    case ResumeNotice::ContinueTip:
        if (m_hooks.showTip) m_hooks.showTip(QStringLiteral("continue_play"), notice.text);
        return;
    case ResumeNotice::OpeningLabel:
        showLabel(QStringLiteral("此处开始进入正片"), notice.text, false, kOpeningHideMs);
        return;
    }
}

void PlaybackNotices::showSkipTrailerView(qint64 etSeconds) {
    showLabel(QStringLiteral("此处开始进入片尾"), timeText(etSeconds), true, kEndingHideMs);
}

// The label belongs to the window and may be deleted first, which is why each use tests it.
bool PlaybackNotices::isLabelShown() const {
    return m_label && !m_label->isHidden();
}

void PlaybackNotices::hideLabel() {
    if (m_label) m_label->hide();
}

void PlaybackNotices::showLabel(const QString& text, const QString& time, bool rightEnd, qint64 hideAfterMs) {
    if (!m_label) return;
    m_label->setIsTitleTrailer(true);
    m_label->setTextContent(text);
    m_label->setTime(time);
    if (m_hooks.labelFrame) m_label->setGeometry(m_hooks.labelFrame(rightEnd));
    m_label->show();
    m_label->raise();
    m_label->update();
    // Like the tips, the hide belongs to the label it was asked for.
    const quint64 shown = ++m_shown;
    // If a second label appears while the first one's hide is waiting, m_shown goes from 1 to 2,
    // and the first request finds 1 and leaves the new label alone.
    m_requests->schedule(kOwner, QStringLiteral("hideLabel"), hideAfterMs, [this, shown] {
        if (shown == m_shown) hideLabel();
    });
}
