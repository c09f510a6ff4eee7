/*
 * Draws the end-of-playback message and keeps its two buttons in the middle of the view. A resize
 * runs the new size through layoutFor, which depends on nothing but that size, and applies the
 * result to the buttons. Painting works out the picture and caption places separately, so the
 * vertical numbers in both have to be changed together. One button answers by hiding the view and
 * posting a notification, the other through a handler that may be unset.
 */
#include "player/overlays/PlayCompleteTipView.h"

#include "foundation/Extensions.h"
#include "platform/NotificationCenter.h"
#include "ui/ColorTextButton.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

const QString kCaption = QStringLiteral("播放已完成");

QFont captionFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(22);
    return font;
}

ColorTextButton* makeButton(QWidget* parent, const QString& image, const QString& title) {
    auto* button = new ColorTextButton(parent);
    button->setNormalImageName(image);
    button->setHoverImageName(image + QStringLiteral("_h"));
    button->setTitle(title);
    QFont font = button->font();
    font.setPixelSize(14);
    button->setFont(font);
    button->setNormalColor(QColor(204, 204, 204));
    button->setHoverColor(QColor(204, 204, 204));
    return button;
}

}  // namespace

PlayCompleteTipView::PlayCompleteTipView(QWidget* parent) : CustomPlayerView(parent) {
    m_replayBtn = makeButton(this, QStringLiteral("replay"), QStringLiteral("    重新播放"));
    m_openFileBtn = makeButton(this, QStringLiteral("openFile"), QStringLiteral("    打开文件"));
    connect(m_replayBtn, &ColorTextButton::clicked, this, &PlayCompleteTipView::replay);
    connect(m_openFileBtn, &ColorTextButton::clicked, this, [this] {
        if (m_openFile) m_openFile();
    });
}

PlayCompleteTipView::Layout PlayCompleteTipView::layoutFor(const QSizeF& size) {
    Layout layout;
    // Both limits are exclusive: at exactly 400 wide the buttons are off, though their frames
    // below are still filled in.
    layout.buttons = size.width() > 400 && size.height() > 170;
    // The composition counts from the bottom left: two 140 x 34 buttons 50
    // apart, the block (106 high) centred.
    const double x = (size.width() - 330) / 2;
    // For 800 x 450, x is 235 and bottom is 172, so top is 450 - 172 - 34 = 244 and the second
    // button starts at 235 + 190 = 425.
    const double bottom = (size.height() - 106) / 2;
    const double top = size.height() - bottom - 34;
    layout.replay = QRectF(x, top, 140, 34);
    layout.openFile = QRectF(x + 190, top, 140, 34);
    return layout;
}

void PlayCompleteTipView::resizeEvent(QResizeEvent*) {
    const Layout layout = layoutFor(size());
    for (const auto& [button, frame] : {std::pair{m_replayBtn.data(), layout.replay},
                                        std::pair{m_openFileBtn.data(), layout.openFile}}) {
        button->setVisible(layout.buttons);
        button->setGeometry(frame.toRect());
    }
}

void PlayCompleteTipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = captionFont(painter.font());
    const QFontMetricsF metrics(font);
    const double tw = metrics.horizontalAdvance(kCaption);
    const double th = metrics.height();
    const double w = width();
    const double h = height();
    const QImage picture = loadImage(QStringLiteral("playComplete"));
    // Measured up from the view's lower edge and flipped when drawing. With h = 450 it is 168 + 84
    // = 252, so the picture ends at y = 198 whatever its height.
    const double pictureBottom = (h - 114) / 2 + 84;
    if (!picture.isNull()) painter.drawImage(QPointF((w - tw - 40) / 2, h - pictureBottom - picture.height()), picture);
    const double captionBottom = (h - 84 - th) / 2 + 84;
    painter.setFont(font);
    painter.setPen(QColor(72, 179, 0));
    // The caption starts 40 px right of the picture's left edge. The 2 px beyond the measured
    // width are slack, since drawText clips to its rectangle.
    painter.drawText(QRectF((w - tw - 40) / 2 + 40, h - captionBottom - th, tw + 2, th), Qt::AlignLeft, kCaption);
}

void PlayCompleteTipView::replay() {
    hide();
    NotificationCenter::defaultCenter().post(QStringLiteral("REPLAYLOCALVIDEO"));
}
