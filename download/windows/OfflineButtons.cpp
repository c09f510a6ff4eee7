/*
 * Implements the mouse behaviour and drawing of the offline page's buttons. PopupButton turns
 * mouse events into m_state, asks for a repaint and emits clicked; each derived kind reads that
 * state or its own fields when it paints. SortButton, FilterButton and BatchOperationButton look
 * up the theme store at every drawing, so a repaint is enough after a theme change. ControlButton
 * and OfflineDownloadButton draw from copies taken in changeThemeStyle, which must therefore be
 * called again. Vertical positions of labels are given from the bottom edge and converted in
 * drawLabel.
 */
#include "download/windows/OfflineButtons.h"

#include "download/windows/DownloadFonts.h"
#include "download/windows/DownloadThemeManager.h"
#include "foundation/ThemeManager.h"
#include "platform/NotificationCenter.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

PopupButton::PopupButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void PopupButton::setNormalImg(const QImage& image) {
    m_normalImg = image;
    update();
}

void PopupButton::setHotImg(const QImage& image) {
    m_hotImg = image;
    update();
}

void PopupButton::setStateAndRedraw(qint64 state) {
    m_state = state;
    update();
}

void PopupButton::enterEvent(QEnterEvent*) { setStateAndRedraw(1); }
void PopupButton::leaveEvent(QEvent*) { setStateAndRedraw(0); }

void PopupButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    setStateAndRedraw(2);
}

void PopupButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The widget that took the press also gets the release when the pointer is elsewhere, so the
    // position decides between a click and a dropped press.
    const bool inside = rect().contains(e->position().toPoint());
    // Written before the signal, so a state that a slot sets, for example through setShowState, is
    // not overwritten afterwards.
    setStateAndRedraw(inside ? 1 : 0);
    if (inside && isEnabled()) Q_EMIT clicked();
}

// Without a theme store the colour is white and themeImage gives a null image, which the kinds
// skip when drawing.
QColor PopupButton::themeColor(const QString& key) const {
    return m_themeStore ? m_themeStore->colorForKey(key) : QColor(Qt::white);
}

QImage PopupButton::themeImage(const QString& key) const {
    return m_themeStore ? m_themeStore->imageForKey(key) : QImage();
}

QFont PopupButton::labelFont(int size) { return pixelFont(size); }

void PopupButton::drawLabel(QPainter& p, const QString& text, const QFont& font, const QColor& color, double x,
                            double bottomUp) const {
    if (text.isEmpty()) return;
    const QFontMetricsF fm(font);
    const QSizeF size(fm.horizontalAdvance(text), fm.height());
    p.setFont(font);
    p.setPen(color);
    // Converts the bottom-up position to Qt's top-down one: in a button 20 high, a font 15 high at
    // bottomUp 2 starts at 20 - 2 - 15 = 3.
    p.drawText(QRectF(QPointF(x, height() - bottomUp - size.height()), size), Qt::AlignLeft | Qt::AlignVCenter,
               text);
}

// ---- SortButton

SortButton::SortButton(Kind kind, QWidget* parent) : PopupButton(parent), m_kind(kind) {}

void SortButton::setShouldShowImage(bool show) {
    m_shouldShowImage = show;
    // Only the ByName button falls back to a fixed caption; ByData keeps the text last set.
    if (!show && m_kind == ByName) m_textContent = QStringLiteral("视频  ");
    update();
}

void SortButton::setDirectionState(bool ascending) {
    m_directionState = ascending;
    update();
}

// True gives the down arrow here, the reverse of FilterButton::arrowKey.
QString SortButton::arrowKey() const {
    return m_directionState ? QStringLiteral("DownloadIconDown") : QStringLiteral("DownloadIconUp");
}

void SortButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fetched anew at each drawing, which replaces any image given through setNormalImg.
    m_normalImg = themeImage(arrowKey());
    if (m_shouldShowImage && !m_normalImg.isNull()) {
        // The arrow's place is fixed, not measured. With the label starting at 16, a ByName
        // caption has 26 pixels before the arrow and a ByData caption has 50.
        const double x = m_kind == ByName ? 42 : 66;
        p.drawImage(QRectF(x, height() - 8.5 - 5, 8.5, 5), m_normalImg);
    }
    drawLabel(p, m_textContent, labelFont(12), themeColor(QStringLiteral("DownloadHeaderTextNormal")), 16, 2);
}

// ---- FilterButton

FilterButton::FilterButton(QWidget* parent) : PopupButton(parent) {}

void FilterButton::setDirectionState(bool open) {
    m_directionState = open;
    update();
}

void FilterButton::setFilterItem(const FilterChoice& item) {
    m_filterItem = item;
    update();
}

QString FilterButton::arrowKey() const {
    return m_directionState ? QStringLiteral("DownloadIconUp") : QStringLiteral("DownloadIconDown");
}

void FilterButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont font = labelFont(12);
    m_normalImg = themeImage(arrowKey());
    // Here the arrow follows the text, so the width must be measured in the font the label is
    // drawn with: a text 30 wide puts the arrow at 2 + 30 + 6 = 38.
    const double labelWidth = QFontMetricsF(font).horizontalAdvance(textContent());
    if (!m_normalImg.isNull()) p.drawImage(QRectF(2 + labelWidth + 6, height() - 8.5 - 5, 8.5, 5), m_normalImg);
    drawLabel(p, textContent(), font, themeColor(QStringLiteral("DownloadTitleTextNormal")), 2, 2);
}

// ---- BatchOperationButton

BatchOperationButton::BatchOperationButton(QWidget* parent) : PopupButton(parent) {}

void BatchOperationButton::setTextContent(const QString& text) {
    m_textContent = text;
    update();
}

// Hot and pushed look the same. With buttonState 1 the colour stays normal whatever the mouse
// does, as that button serves as a caption.
QString BatchOperationButton::colorKey() const {
    if (m_buttonState != 1 && m_state != 0) return QStringLiteral("DownloadHeaderTextHover");
    return QStringLiteral("DownloadHeaderTextNormal");
}

void BatchOperationButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawLabel(p, m_textContent, labelFont(12), themeColor(colorKey()), 1, 2);
}

// ---- ControlButton

ControlButton::ControlButton(QWidget* parent) : PopupButton(parent) {}

// Kind 4 and unknown kinds keep the label they had, so their text has to come from setTextContent.
void ControlButton::setDownloadState(int kind) {
    m_downloadState = kind;
    switch (kind) {
    case 1: m_textContent = QStringLiteral("暂停"); break;
    case 2: m_textContent = QStringLiteral("开始"); break;
    case 3: m_textContent = QStringLiteral("播放"); break;
    case 5: m_textContent = QStringLiteral("删除"); break;
    // The label depends on the enabled state at this moment; setEnabled adjusts it when that state
    // changes later.
    case 6: m_textContent = isEnabled() ? QStringLiteral("加速") : QStringLiteral("加速中"); break;
    default: break;
    }
    update();
}

void ControlButton::setControlButtonState(int status) {
    if (status == 1 || status == 5) setDownloadState(1);
    else if (status == 6) setDownloadState(3);
    else setDownloadState(2);
}

// QWidget::setEnabled is not virtual, so a call through a QWidget pointer bypasses this method and
// leaves the label as it was.
void ControlButton::setEnabled(bool enabled) {
    QWidget::setEnabled(enabled);
    if (m_downloadState == 6) setTextContent(enabled ? QStringLiteral("加速") : QStringLiteral("加速中"));
}

void ControlButton::changeThemeStyle(const DownloadThemeManager& t) {
    m_pauseNormal = t.pauseNormalImg;
    m_pauseHot = t.pauseHotImg;
    m_beginNormal = t.beginNormalImg;
    m_beginHot = t.beginHotImg;
    m_playNormal = t.playNormalImg;
    m_playHot = t.playHotImg;
    m_deleteNormal = t.deleteNormalImage;
    m_deleteHot = t.deleteHoverImage;
    m_speedNormal = t.speedNormalImage;
    m_speedHot = t.speedHotImage;
    // The text colours are chosen for the kind set at this moment. After a switch to or from kind
    // 6 this method must run again, or the colours of the former kind remain.
    if (m_downloadState == 6) {
        m_normalTextColor = t.speedButtonTextNormalColor;
        m_hoverTextColor = t.speedButtonTextHoverColor;
    } else {
        m_normalTextColor = t.cellNormalText;
        m_hoverTextColor = t.cellHoverText;
    }
    update();
}

// The hot look needs both a non-zero row state and the pointer on the button; with row state 0 the
// image stays normal even under the pointer.
bool ControlButton::hotLook() const { return m_itemViewState != 0 && (m_state == 1 || m_state == 2); }

QImage ControlButton::currentImage() const {
    const bool hot = hotLook();
    switch (m_downloadState) {
    case 1: return hot ? m_pauseHot : m_pauseNormal;
    case 2:
    case 4: return hot ? m_beginHot : m_beginNormal;
    case 3: return hot ? m_playHot : m_playNormal;
    case 5: return hot ? m_deleteHot : m_deleteNormal;
    case 6: return hot ? m_speedHot : m_speedNormal;
    default: return QImage();
    }
}

// Row state 1 is enough for the hover text colour, while the image also needs the pointer: with
// row state 1 and mouse state 0, the text is highlighted beside a normal image.
QColor ControlButton::currentTextColor() const {
    return (hotLook() || m_itemViewState == 1) ? m_hoverTextColor : m_normalTextColor;
}

void ControlButton::enterEvent(QEnterEvent* e) {
    // The base class goes first, so m_state is already 1 when observers of the notification look
    // at the button.
    PopupButton::enterEvent(e);
    if (m_downloadState == 6)
        NotificationCenter::defaultCenter().post(kSpeedDownloadMouseEntered, this,
                                                 {{QStringLiteral("SENDER"), QVariant::fromValue<QObject*>(this)}});
}

void ControlButton::leaveEvent(QEvent* e) {
    PopupButton::leaveEvent(e);
    if (m_downloadState == 6) NotificationCenter::defaultCenter().post(kSpeedDownloadMouseExited, this);
}

void ControlButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QImage image = currentImage();
    double textX = 6;
    if (!image.isNull()) {
        // The logical size keeps a high-resolution image at its intended size. An image 16 wide
        // puts the text at 22; without an image it starts at 6.
        const QSizeF size = image.deviceIndependentSize();
        p.drawImage(QRectF(QPointF(0, (height() - size.height()) / 2), size), image);
        textX = size.width() + 6;
    }
    if (m_textContent.isEmpty()) return;
    const QFont font = labelFont(12);
    const QFontMetricsF fm(font);
    const double h = fm.height();
    // One point below the middle, as the bottom-up drawing puts it.
    drawLabel(p, m_textContent, font, currentTextColor(), textX, (height() - h) / 2 - 1);
}

// ---- OfflineDownloadButton

OfflineDownloadButton::OfflineDownloadButton(QWidget* parent) : PopupButton(parent) {}

// Until this has run both images are null and only the text is drawn. The text keeps the row's
// hover colour in every mouse state; only the image reacts to the pointer.
void OfflineDownloadButton::changeThemeStyle(const DownloadThemeManager& t) {
    m_normalImage = t.deleteNormalImage;
    m_hoverImage = t.deleteHoverImage;
    m_textColor = t.cellHoverText;
    update();
}

void OfflineDownloadButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Hot and pushed share the hover image, and unlike ControlButton no row state is involved.
    const QImage image = m_state == 0 ? m_normalImage : m_hoverImage;
    double textX = 6;
    if (!image.isNull()) {
        const QSizeF size = image.deviceIndependentSize();
        p.drawImage(QRectF(QPointF(0, (height() - size.height()) / 2), size), image);
        textX = size.width() + 6;
    }
    const QFont font = labelFont(12);
    drawLabel(p, m_textContent, font, m_textColor, textX, (height() - QFontMetricsF(font).height()) / 2 - 1);
}
