/*
 * Picks the tip for the control bar button under the pointer and paints it. tipAt tests the bar's
 * elements one after another, and the first whose frame holds the pointer settles the result, even
 * when that result is no tip. The returned frame is in the bar's coordinates; PlayControlTipsView
 * takes the text through setContent and leaves its placing to the caller.
 */
#include "player/overlays/ControlButtonTips.h"

#include "foundation/Utils.h"
#include "player/overlays/PlayControlBar.h"
#include "player/overlays/SoundButton.h"
#include "player/overlays/SoundSlider.h"
#include "ui/ColorTextButton.h"
#include "ui/NamedImageCache.h"

#include <QPainter>

namespace {

// The left and bottom edges lie inside a frame, the right and top ones not
// (the original's upward coordinates); here the bottom is the larger y.
bool inside(const QRect& frame, const QPointF& p) {
    // For a frame at y 10 with height 20, y 10 is outside and y 30 inside.
    return p.x() >= frame.x() && p.x() < frame.x() + frame.width() && p.y() > frame.y() &&
           p.y() <= frame.y() + frame.height();
}

// isHidden() tells whether the element itself was hidden, not whether its parent is showing.
// Callers pass needsVisible as false to skip that test.
bool matches(const QWidget* element, const QPointF& p, bool needsVisible = true) {
    return element && (!needsVisible || !element->isHidden()) && inside(element->geometry(), p);
}

// (dx, dy) from the anchor's lower-left corner, upward.
QRect above(const QRect& anchor, int dx, int dy, int width) {
    // An anchor at (100, 10) sized 20 by 20 with dx -10 and dy 20 gives bottom 10 and a tip at
    // (90, -14), so a tip can reach above the bar's top edge.
    const int bottom = anchor.y() + anchor.height() - dy;
    return QRect(anchor.x() + dx, bottom - ControlButtonTips::kHeight, width, ControlButtonTips::kHeight);
}

}  // namespace

std::optional<ControlButtonTips::Tip> ControlButtonTips::tipAt(const PlayControlBar& bar, const QPointF& p,
                                                               const Facts& facts) {
    using T = std::optional<Tip>;
    if (matches(bar.nextSerieButton(), p)) {
        // Placed from the play button's frame, not from the button under the pointer.
        return T({QStringLiteral("下一集"), above(bar.playButton()->geometry(), 38, 28, 46)});
    }
    if (matches(bar.volumeButton(), p, false)) {
        const QRect a = bar.volumeButton()->geometry();
        // Offsets and widths are fixed for each text, not measured, so a changed text needs its
        // numbers changed too.
        return bar.volumeButton()->isMute() ? T({QStringLiteral("取消静音"), above(a, -10, 20, 58)})
                                            : T({QStringLiteral("静音"), above(a, -10, 20, 36)});
    }
    if (matches(bar.maximizeButton(), p, false)) {
        // A negative comparison ends the search without a tip, in and out of full screen.
        if (Utils::compareVersion(facts.systemVersion, QStringLiteral("10.8.0")) < 0) return std::nullopt;
        const QRect a = bar.maximizeButton()->geometry();
        return facts.fullScreen ? T({QStringLiteral("退出全屏"), above(a, -24, 20, 58)})
                                : T({QStringLiteral("全屏"), above(a, -10, 20, 36)});
    }
    if (matches(bar.soundSlider(), p, false)) {
        const QRect a = bar.soundSlider()->geometry();
        // The percentage comes from the pointer's place, not from the slider's present value: 50
        // points into a slider 80 wide is 62.5, cut to 62.
        const int q = a.width() > 0 ? int((p.x() - a.x()) * 100 / a.width()) : 0;
        return T({QStringLiteral("%1%").arg(q), above(a, 20, 10, 36)});
    }
    if (matches(bar.downloadButton(), p)) {
        const QRect a = bar.downloadButton()->geometry();
        return bar.downloadButton()->isEnabled() ? T({QStringLiteral("离线"), above(a, -10, 20, 36)})
                                                 : T({QStringLiteral("版权受限"), above(a, -22, 20, 58)});
    }
    if (matches(bar.playButton(), p, false)) {
        const QRect a = bar.playButton()->geometry();
        return T({bar.isPlaying() ? QStringLiteral("点击暂停") : QStringLiteral("点击播放"), above(a, -15, 32, 58)});
    }
    if (matches(bar.setButton(), p)) {
        return T({QStringLiteral("播放设置"), above(bar.setButton()->geometry(), -22, 20, 58)});
    }
    if (matches(bar.subtitleButton(), p)) {
        // While the subtitle bubble is up, the tip stays away; the casting button below does the
        // same for its own bubble.
        if (facts.bubbleShown == 0) return std::nullopt;
        return T({QStringLiteral("字幕设置"), above(bar.subtitleButton()->geometry(), -18, 25, 58)});
    }
    if (matches(bar.expendScreenButton(), p) && bar.expendScreenButton()->isEnabled()) {
        if (facts.bubbleShown == 1) return std::nullopt;
        return T({QStringLiteral("电视投屏"), above(bar.expendScreenButton()->geometry(), -20, 20, 56)});
    }
    return std::nullopt;
}

PlayControlTipsView::PlayControlTipsView(QWidget* parent) : QWidget(parent) {
    // Lets the pointer reach the widgets underneath, so the tip doesn't take the mouse from the
    // button it describes.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void PlayControlTipsView::setContent(const QString& text) {
    m_text = text;
    show();
    // show() does nothing on a view that is already visible, so a new text needs its own repaint.
    update();
}

void PlayControlTipsView::paintEvent(QPaintEvent*) {
    // One cache serves every tip view and lives until the program ends.
    static NamedImageCache images;
    QPainter painter(this);
    const QImage& background = images.image(QStringLiteral("tips"));
    if (!background.isNull()) {
        painter.drawImage(rect(), background);
    } else {
        painter.fillRect(rect(), QColor(245, 245, 245));
    }
    QFont font;
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(QColor(83, 83, 83));
    // Leaving out the lowest 4 points centres the text 2 points above the view's middle.
    painter.drawText(rect().adjusted(4, 0, 0, -4), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
