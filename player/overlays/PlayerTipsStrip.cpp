/*
 * Runs the life of a tip on a PlayerTipsView: composing its content, measuring and placing the
 * strip, then timing its hide. Content has to be set before measuring, since the width comes from
 * it. Later layout changes go through relayoutPlayerTipView without `show`, which moves a visible
 * strip but doesn't bring back a hidden one.
 */
#include "player/overlays/PlayerTipsStrip.h"

#include "player/overlays/DelayedRequests.h"
#include "player/overlays/PlayerTipsView.h"

namespace {

constexpr int kStripHeight = 30;
// Added to the measured text: the view starts its text at 22, which leaves 32 on the right for the
// close button. Text of 200 gives a strip of 254.
constexpr int kStripPadding = 54;

}  // namespace

PlayerTipsStrip::PlayerTipsStrip(PlayerTipsView* view, DelayedRequests* requests, Hooks hooks)
    : m_view(view), m_requests(requests), m_hooks(std::move(hooks)) {}

std::optional<PlayerTipsStrip::Ask> PlayerTipsStrip::bitStreamTip(const QVariantList& bitstreams, int bitStream,
                                                                   bool done) {
    for (const QVariant& item : bitstreams) {
        const QVariantMap entry = item.toMap();
        bool ok = false;
        // A value that isn't a number converts to 0, so `ok` keeps it from matching a `bitStream`
        // of 0.
        if (entry.value(QStringLiteral("value")).toInt(&ok) != bitStream || !ok) continue;
        const QString codec = entry.value(QStringLiteral("type")).toString() == QLatin1String("H265") ? "h265" : "h264";
        return Ask{QStringLiteral("%1_%2_bitstream").arg(codec, done ? QStringLiteral("changed") : QStringLiteral("changing")),
                   QStringLiteral(" %1 ").arg(entry.value(QStringLiteral("name")).toString())};
    }
    return std::nullopt;
}

// The "changing" keys are absent, so such a tip stays until another replaces it or it is closed.
bool PlayerTipsStrip::hidesItself(const QString& key) {
    static const QStringList keys{QStringLiteral("continue_play"), QStringLiteral("h264_changed_bitstream"),
                                  QStringLiteral("skip_ad"), QStringLiteral("h265_changed_bitstream"),
                                  QStringLiteral("drag_subtitle")};
    return keys.contains(key);
}

int PlayerTipsStrip::liftFor(bool sliderShown, bool pointerInside, bool fullScreen) {
    if (!sliderShown) return 0;
    // With the pointer over the slider in full screen this gives 18 + 50 = 68.
    return (pointerInside ? 18 : 3) + (fullScreen ? 50 : 0);
}

bool PlayerTipsStrip::isShown() const {
    // Asks for the strip's own hidden flag, so it can be true while the window around it isn't
    // visible.
    return m_view && !m_view->isHidden();
}

void PlayerTipsStrip::hide() {
    if (m_view) m_view->hide();
}

void PlayerTipsStrip::showPlayerTipsView(const QString& key, const QString& fragment) {
    if (!m_view) return;
    hide();
    const std::optional<TipContent> tip =
        TipContent::compose(m_hooks.entry ? m_hooks.entry(key) : QVariantMap(), fragment);
    if (!tip) return;
    m_view->setContent(*tip);
    m_view->setTipType(key);
    m_view->raise();
    relayoutPlayerTipView(true, QSize(m_view->measuredWidth() + kStripPadding, kStripHeight));
    const quint64 shown = ++m_shown;
    // Cancelled before the return below, so that a tip meant to stay isn't taken down by the hide
    // of an earlier one.
    m_requests->cancel(kOwner, QStringLiteral("checkToHidePlayerTipView"));
    if (!hidesItself(key)) return;
    m_requests->schedule(kOwner, QStringLiteral("checkToHidePlayerTipView"), kAutoHideMs, [this, shown] {
        if (shown == m_shown) hide();
    });
}

void PlayerTipsStrip::relayoutPlayerTipView(bool show, const QSize& size) {
    if (!m_view || (m_view->isHidden() && !show)) return;
    const QRect area = m_hooks.pictureArea ? m_hooks.pictureArea() : m_view->parentWidget()->rect();
    const int lift = liftFor(m_hooks.sliderShown && m_hooks.sliderShown(),
                             m_hooks.sliderPointerInside && m_hooks.sliderPointerInside(),
                             m_hooks.isFullScreen && m_hooks.isFullScreen());
    const QSize own = show ? size : m_view->size();
    // QRect::bottom() is the last row inside, hence the + 1. A picture 600 high from y = 0, with
    // lift 3 and strip height 30, puts the top at 567. A mere move keeps the strip's x.
    const QPoint origin(show ? area.x() : m_view->x(), area.bottom() + 1 - lift - own.height());
    if (show) {
        m_view->setGeometry(QRect(origin, own));
        m_view->show();
    } else {
        m_view->move(origin);
    }
    m_view->update();
}
