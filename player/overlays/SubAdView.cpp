/*
 * Shows a clickable picture in a half-transparent frame, with a close button in the top left
 * corner. A release on the panel runs the handler given by the owner, if there is one. Closing
 * hides the panel first and then posts, so observers find it already hidden.
 */
#include "player/overlays/SubAdView.h"

#include "foundation/Extensions.h"
#include "platform/NotificationCenter.h"
#include "player/PlayerLog.h"
#include "ui/CustomButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SubAdView::SubAdView(Type type, QWidget* parent)
    : QWidget(parent), m_type(type), m_closeBtn(new CustomControl(this)), m_bkImage(loadImage(QStringLiteral("skipAdPic"))) {
    m_closeBtn->setNormalImg(loadImage(QStringLiteral("adClose")));
    m_closeBtn->setMouseEnterImg(loadImage(QStringLiteral("adClose_h")));
    m_closeBtn->setMouseDownImg(loadImage(QStringLiteral("adClose_h")));
    connect(m_closeBtn, &CustomControl::clicked, this, &SubAdView::close);
    hide();
}

void SubAdView::setBkImage(const QImage& image) {
    m_bkImage = image;
    update();
}

void SubAdView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_closeBtn->setGeometry(0, 0, 23, 23);
    m_closeBtn->raise();
}

void SubAdView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF r = rect();
    // The frame and the picture inside it, as drawn upward from the lower-left corner.
    QPen pen(QColor(0, 0, 0, 128));
    pen.setWidthF(4);
    painter.setPen(pen);
    const double h = r.height();
    QPainterPath path;
    path.moveTo(r.x() + 8, h - 2);
    path.lineTo(r.width() - 2, h - 2);
    path.lineTo(r.width() - 2, 8);
    path.lineTo(r.x() + 8, 8);
    path.lineTo(r.x() + 8, h);
    painter.drawPath(path);
    // The 4-wide pen covers 2 to each side of its path, so the picture begins at 10 and ends 4
    // short of the right and bottom edges. In a panel 200 wide it spans 10 to 196.
    painter.drawImage(QRectF(r.x() + 10, 10, r.width() - 14, h - 14), m_bkImage);
}

void SubAdView::mousePressEvent(QMouseEvent* e) {
    qCDebug(lcPlayer) << "skipadview clicked";
    // Accepted so that the press does not travel on to the parent widget.
    e->accept();
}

void SubAdView::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    click();
}

void SubAdView::click() {
    if (m_clicked) m_clicked();
}

void SubAdView::close() {
    // A second close posts nothing. isHidden is about this widget's own state, so a panel under a
    // hidden parent can still be closed.
    if (isHidden()) return;
    hide();
    NotificationCenter::defaultCenter().post(QStringLiteral("SKIPADVIEW_CLOSED"), this);
}
