/*
 * Lays out and paints the choosers' buttons. CollectionButtons computes rows of rectangles and
 * leaves making the buttons to its delegate, while SimpleCollectionView also parents, places and
 * tracks the buttons its delegate supplies and reports their clicks. Both take rectangles whose y
 * grows upwards, so each further row has a smaller y; SimpleCollectionView flips them in
 * toWidget(). The episode, confirm and cancel buttons derive their enabled state and painting from
 * the marks or count set on them.
 */
#include "download/windows/EpisodeChooserButtons.h"

#include "download/windows/DownloadFormats.h"
#include "foundation/Extensions.h"

#include <QFrame>
#include <QPainter>
#include <QPolygonF>
#include <QtGlobal>

#include <algorithm>

void ButtonInPopupDownload::setIsSelected(bool selected) {
    m_isSelected = selected;
    setHeightLight(selected);
    update();
}

void SetButton::setIsVIP(bool paid) {
    m_isVIP = paid;
    updateEnabled();
}

void SetButton::setIsDownloaded(bool downloaded) {
    m_isDownloaded = downloaded;
    // The number is read at the time of this call, so it has to be set first. Episode 12 shows "12
    // 已离线" when downloaded, else "12".
    setToolTip(downloaded ? QStringLiteral("%1 已离线").arg(setNum()) : QString::number(setNum()));
    updateEnabled();
}

// Both mark setters end here, so the enabled state follows whichever mark changed last.
void SetButton::updateEnabled() {
    setEnabled(isOffered());
    update();
}

void SetButton::paintEvent(QPaintEvent* e) {
    ButtonInPopupDownload::paintEvent(e);
    // This painter lives in its own block so that it ends before the badge's painter opens on the
    // same widget.
    if (m_isDownloaded) {
        // A green corner with a white tick: in the list already.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The corner is 60% of the height, at most 14: 12 for a button 20 high, 14 for one 30
        // high.
        const double w = width(), s = std::min(14.0, height() * 0.6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(69, 176, 0));
        p.drawPolygon(QPolygonF{QPointF(w - s, 0), QPointF(w, 0), QPointF(w, s)});
        p.setPen(QPen(Qt::white, 1.4));
        p.drawPolyline(QPolygonF{QPointF(w - s * 0.55, s * 0.3), QPointF(w - s * 0.38, s * 0.48), QPointF(w - s * 0.1, s * 0.14)});
    }
    if (!showsBadge()) return;
    static const QImage badge = loadImage(QStringLiteral("select_vip"));
    if (badge.isNull()) return;
    QPainter p(this);
    // Uses logical size, so a 40-pixel picture at ratio 2 takes 20 units and still sits flush
    // right.
    const QSizeF size = badge.deviceIndependentSize();
    p.drawImage(QPointF(width() - size.width(), 0), badge);
}

void applyChooserButtonLook(ColorTextButton* button) {
    button->setNormalColor(QColor::fromRgbF(0.4f, 0.4f, 0.4f));
    button->setHoverColor(QColor(69, 176, 0));
    button->setPushColor(Qt::white);
    QFont f = button->font();
    f.setPixelSize(14);
    button->setFont(f);
    button->setNormalImageName(QStringLiteral("selectionNormal"));
    button->setHoverImageName(QStringLiteral("selectionHover"));
    button->setSelectImageName(QStringLiteral("selectionSelected"));
}

// ---- CollectionButtons

void CollectionButtons::putSelectButtons(int count, int perRow, QRectF first, double widthInterSpace,
                                         double heightInterSpace, int type) {
    if (count <= 0 || perRow <= 0) return;
    // Rounds up: 12 buttons at 5 per row give 3 rows, 10 give exactly 2.
    const int rows = (count - 1) / perRow + 1;
    int remaining = count;
    for (int r = 0; r < rows; ++r) {
        putButtonInRow(std::min(perRow, remaining), first, widthInterSpace, type);
        remaining -= perRow;
        // Steps down one row: with y 100, height 24 and gap 6 the next row is at 70.
        first.moveTop(first.y() - first.height() - heightInterSpace);
    }
}

void CollectionButtons::putButtonInRow(int count, const QRectF& first, double widthInterSpace, int type) {
    if (!collectionButtonsDelegate) return;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            collectionButtonsDelegate->addSeparator(
                QRectF(first.x() + i * (first.width() + widthInterSpace) - (widthInterSpace + 1) / 2,
                       first.y() + first.height() / 4, 2, 10));
        // Passes the row's first rectangle unshifted; the delegate has to move it by i widths and
        // gaps itself.
        collectionButtonsDelegate->addButtonWithRect(first, widthInterSpace, type, i);
    }
}

// ---- SimpleCollectionView

SimpleCollectionView::SimpleCollectionView(QWidget* parent) : QWidget(parent) {}

// With a view 200 high, y = 150 and height 20 give a top of 30. The current height is used, so
// size the view before laying out.
QRect SimpleCollectionView::toWidget(const QRectF& r) const {
    return QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height()).toRect();
}

void SimpleCollectionView::putSelectButtons(int count, int perRow, QRectF first, double widthGap, double heightGap,
                                            int type) {
    widthInterSpace = widthGap;
    heightInterSpace = heightGap;
    m_buttons.clear();
    m_separators = 0;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hidden at once because deleteLater() waits for the event loop, which keeps a button
        // alive if its own click led here. All direct children go, even when perRow is 0.
        child->hide();
        child->deleteLater();
    }
    if (perRow <= 0) return;
    const int rows = count / perRow;
    int remaining = count;
    // The loop includes row count / perRow: 12 at 5 per row gives 5, 5 and 2. For 10 the third
    // pass has nothing left and adds no button.
    for (int r = 0; r <= rows; ++r) {
        putButtonInRow(std::max(0, std::min(perRow, remaining)), first, type);
        remaining -= perRow;
        first.moveTop(first.y() - first.height() - heightInterSpace);
    }
    update();
}

void SimpleCollectionView::putButtonInRow(int count, const QRectF& first, int type) {
    for (int i = 0; i < count; ++i) {
        if (i > 0 && (type == kRangeButton || type == kMonthButton))
            addSeparator(QRectF(first.x() + i * (first.width() + widthInterSpace) - (widthInterSpace + 1) / 2,
                                first.y() + first.height() / 4, 2, first.height() / 2));
        // The index told to the delegate here is the one within the row.
        const qsizetype before = m_buttons.size();
        addButtonWithRect(first, type, i);
        // addButtonWithRect() may add nothing, so the size check makes sure last() is the button
        // just made.
        if (m_buttons.size() > before && delegate) delegate->addButtonCompelete(m_buttons.last(), type, i);
    }
}

void SimpleCollectionView::addButtonWithRect(const QRectF& rect, int type, int index) {
    if (type == kRangeButton || type == kEpisodeButton) return;
    if (type != kYearButton && type != kMonthButton) {
        qWarning("something is wrong!");
        return;
    }
    if (!delegate) return;
    // Here the delegate gets the running index over all rows; with 5 per row, the second row
    // starts at 5.
    ColorTextButton* button = delegate->addButtonWithRect(rect, type, int(m_buttons.size()));
    if (!button) return;
    // Reparenting comes before setGeometry(), whose coordinates are relative to the parent. It
    // also hides the widget, hence the show() below.
    button->setParent(this);
    button->setGeometry(toWidget(QRectF(rect.x() + index * (rect.width() + widthInterSpace), rect.y(), rect.width(),
                                        rect.height())));
    connect(button, &ColorTextButton::clicked, this, [this, button] {
        // Checked again because the delegate may have been cleared since the button was made.
        if (delegate) delegate->buttonClicked(button, m_buttons);
    });
    button->show();
    m_buttons.append(button);
}

void SimpleCollectionView::addSeparator(const QRectF& rect) {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Qt::black);
    line->setPalette(pal);
    line->setGeometry(toWidget(QRectF(rect.x(), rect.y(), 1, rect.height())));
    line->show();
    ++m_separators;
}

// ---- confirm and cancel

namespace {

void drawChooserButton(PopupButton* b, QPainter& p, const QImage& normal, const QImage& hot, const QString& title,
                       const QColor& color) {
    const QImage image = b->state() == 0 ? normal : hot;
    if (!image.isNull()) p.drawImage(b->rect(), image);
    QFont f;
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(color);
    p.drawText(b->rect(), Qt::AlignCenter, title);
}

}  // namespace

// Starts at zero, so the button is disabled until something is picked.
PopupConfirmButton::PopupConfirmButton(QWidget* parent) : PopupButton(parent) { setDownloadNum(0); }

void PopupConfirmButton::setDownloadNum(quint64 n) {
    m_downloadNum = n;
    setEnabled(n != 0);
    update();
}

QString PopupConfirmButton::title() const { return DownloadText::confirmTitle(m_downloadNum); }

void PopupConfirmButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Set before drawing, so the picture and title fade together.
    if (!isEnabled()) p.setOpacity(0.6);
    drawChooserButton(this, p, m_normalImg, m_hotImg, title(), Qt::white);
}

PopupCancelButton::PopupCancelButton(QWidget* parent) : PopupButton(parent) {}

void PopupCancelButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawChooserButton(this, p, m_normalImg, m_hotImg, QStringLiteral("取消"), QColor::fromRgbF(0.4f, 0.4f, 0.4f));
}
