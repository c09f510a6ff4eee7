/*
 * Shows a small hint bubble above a control-bar button until the user has closed it once.
 * showOver() looks for a stored key, picks the text and position by type, and remembers the type.
 * closeButtonClicked() then uses that type to store the matching key.
 */
#include "player/overlays/BubbleTipView.h"

#include "foundation/Extensions.h"
#include "platform/UserDefaults.h"
#include "player/overlays/OverlayFont.h"
#include "ui/CustomButton.h"
#include "ui/NamedImageCache.h"

#include <QPainter>

BubbleTipView::BubbleTipView(UserDefaults* defaults, QWidget* parent)
    : QWidget(parent), m_defaults(defaults), m_closeBtn(new CustomControl(this)) {
    resize(kWidth, kHeight);
    m_closeBtn->setNormalImg(loadImage(QStringLiteral("subtitleTipCloseBtn")));
    m_closeBtn->setMouseEnterImg(loadImage(QStringLiteral("subtitleTipCloseBtn_h")));
    m_closeBtn->setMouseDownImg(loadImage(QStringLiteral("subtitleTipCloseBtn_c")));
    // (150, 17) from the lower-left corner.
    m_closeBtn->setGeometry(150, kHeight - 17 - 9, 9, 9);
    connect(m_closeBtn, &CustomControl::clicked, this, &BubbleTipView::closeButtonClicked);
    // Without this the bubble would appear together with its parent.
    hide();
}

QString BubbleTipView::defaultsKey(qint64 type) {
    return type == 0 ? QStringLiteral("SHOWSUBTITLETIP") : QStringLiteral("SHOWDLNABUBBLETIP");
}

bool BubbleTipView::showOver(qint64 type, const QRect& button) {
    // Only the key's presence counts, not its value. Without a defaults store the bubble shows on
    // each call.
    if (m_defaults && m_defaults->contains(defaultsKey(type))) return false;
    m_tipType = type;
    m_text = type == 0 ? QStringLiteral("拖放添加或手动添加字幕") : QStringLiteral("有可投屏的设备，试试看");
    const int lift = type == 0 ? 5 : 2;
    // Both positions are in the parent's coordinates. For a button 30 wide at (600, 500) and type
    // 0, x is 600 - (170 - 30) / 2 = 530 and y is 500 - 5 - 40 = 455.
    move(button.x() - (width() - button.width()) / 2, button.y() - lift - height());
    show();
    raise();
    update();
    return true;
}

void BubbleTipView::closeButtonClicked() {
    hide();
    if (m_defaults) m_defaults->setObject(1, defaultsKey(m_tipType));
}

void BubbleTipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    static NamedImageCache images;
    const QImage& background = images.image(QStringLiteral("subtitleTipBk"));
    if (!background.isNull()) painter.drawImage(rect(), background);
    if (m_text.isEmpty()) return;
    painter.setFont(overlayFont(QStringLiteral("HiraginoSansGB-W6"), 12));
    painter.setPen(QColor(51, 51, 51));
    // (9, 14) from the lower-left corner is the text's baseline side.
    painter.drawText(QPointF(9, height() - 14), m_text);
}
