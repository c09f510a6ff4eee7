/*
 * Shows a filter's choices as a panel of self-drawn text items on one of three backgrounds. A
 * reload measures the texts, lets FilterDropdownLayout pick the background and positions, and
 * creates one child per choice; a release over a child passes its choice to
 * handleFilterItemClicked. The panel never closes itself: once the pointer has stayed away for the
 * timer's interval it calls checkToHideFilterView and leaves the decision to the owner. The shared
 * flag isCellHoverEnabled is off while the pointer is on the panel and goes back on when it leaves
 * or the panel is hidden.
 */
#include "download/windows/FilterDropdownView.h"

#include "download/windows/DownloadFonts.h"
#include "download/windows/DownloadThemeManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/ThemeManager.h"
#include "ui/Geometry.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace {


}  // namespace

FilterItem::FilterItem(const FilterChoice& choice, QWidget* parent) : QWidget(parent), m_choice(choice) {
    setAttribute(Qt::WA_Hover);
    resize(measured(choice.textContent).toSize() + QSize(1, 0));
}

// Must use the same font as paintEvent. Both sides are rounded up, so a text 30.2 wide gets 31 and
// is not clipped by whole-pixel geometry.
QSizeF FilterItem::measured(const QString& text) {
    const QFontMetricsF fm(pixelFont(12));
    return QSizeF(std::ceil(fm.horizontalAdvance(text)), std::ceil(fm.height()));
}

void FilterItem::setNormalColor(const QColor& n, const QColor& h, const QColor& p) {
    m_normal = n;
    m_hover = h;
    m_push = p;
    update();
}

// Any state other than 0 and 1 gets the selected colour.
QColor FilterItem::currentColor() const { return m_state == 0 ? m_normal : m_state == 1 ? m_hover : m_push; }

void FilterItem::enterEvent(QEnterEvent*) {
    // A selected item (2) keeps its look under the pointer; the enter, leave and press handlers
    // all leave that state alone.
    if (m_state == 0) setState(1);
}

void FilterItem::leaveEvent(QEvent*) {
    if (m_state != 2) setState(0);
}

// A press only shows the hover look. Selection changes when setState(2) is called, which the panel
// does on a reload.
void FilterItem::mousePressEvent(QMouseEvent*) {
    if (m_state != 2) setState(1);
}

void FilterItem::mouseReleaseEvent(QMouseEvent* e) {
    // Qt sends the release to the widget that took the press, even when the pointer has moved off
    // it, so the position test drops a press dragged away.
    if (rect().contains(e->position().toPoint())) Q_EMIT clicked();
}

void FilterItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(pixelFont(12));
    p.setPen(currentColor());
    p.drawText(rect(), Qt::AlignCenter, m_choice.textContent);
}

FilterDropdownView::FilterDropdownView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    // Single shot, so each time the pointer leaves, the owner is asked once at most.
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(1000);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (checkToHideFilterView) checkToHideFilterView();
    });
}

// Numbers outside 1 to 3 are clamped. The fixed sizes let the layout work before the theme has
// supplied images; with an image, its logical size counts, so 160x192 pixels at ratio 2 gives
// 80x96.
QSizeF FilterDropdownView::backgroundSize(int number) const {
    static const QSizeF fallback[3] = {QSizeF(80, 96), QSizeF(200, 130), QSizeF(380, 130)};
    const QImage& image = m_images[std::clamp(number, 1, 3) - 1];
    return image.isNull() ? fallback[std::clamp(number, 1, 3) - 1] : image.deviceIndependentSize();
}

void FilterDropdownView::reloadFitlerItems(const QList<FilterChoice>& choices, int selectedId) {
    // The old items are deleted at once, so pointers obtained from items() must not be used after
    // a reload.
    qDeleteAll(m_items);
    m_items.clear();
    // An empty list leaves the panel without items but keeps the size and background of the last
    // layout.
    if (!choices.isEmpty()) {
        QList<QSizeF> sizes;
        for (const FilterChoice& c : choices) sizes << FilterItem::measured(c.textContent);
        const QSizeF backgrounds[3] = {backgroundSize(1), backgroundSize(2), backgroundSize(3)};
        const FilterDropdownLayout layout = FilterDropdownLayout::arrange(sizes, backgrounds);
        m_background = layout.background;
        m_maxWidth = layout.maxWidth;
        m_maxHeight = layout.maxHeight;
        resize(int(m_maxWidth), int(m_maxHeight));
        for (qsizetype i = 0; i < choices.size(); ++i) {
            auto* item = new FilterItem(choices[i], this);
            // A sole choice is marked selected whatever its id: with one choice of id 5 and
            // selectedId 0 the state is still 2.
            item->setState(choices.size() == 1 || choices[i].selecteId == selectedId ? 2 : 0);
            // The panel height goes into this conversion, so m_maxHeight has to be set before the
            // loop.
            item->setGeometry(Geometry::fromBottomLeft(QRectF(layout.origins[i], sizes[i]), m_maxHeight));
            // The item is the sender, so the connection ends with it and the captured pointer is
            // valid whenever this runs.
            connect(item, &FilterItem::clicked, this, [this, item] {
                qInfo().noquote() << QStringLiteral("handleFilterItemClicked item name: %1").arg(item->choice().textContent);
                if (handleFilterItemClicked) handleFilterItemClicked(item->choice());
            });
            // Qt does not show a child added to an already visible parent by itself.
            item->show();
            m_items << item;
        }
    }
    for (FilterItem* item : m_items) item->setNormalColor(m_normal, m_hover, m_push);
    update();
}

// Recolours the present items but does not lay them out again; new image sizes count only from the
// next reload.
void FilterDropdownView::changeThemeStyle(const DownloadThemeManager& t) {
    ThemeManager& theme = t.theme();
    for (int i = 0; i < 3; ++i) m_images[i] = theme.imageForKey(QStringLiteral("DownloadFilterDropdown%1").arg(i + 1));
    m_header = theme.imageForKey(QStringLiteral("DownloadFilterDropdownHeader"));
    m_middle = theme.imageForKey(QStringLiteral("DownloadFilterDropdownMiddle"));
    m_bottom = theme.imageForKey(QStringLiteral("DownloadFilterDropdownBottom"));
    m_normal = theme.colorForKey(QStringLiteral("DownloadItemTextNormal"));
    m_hover = theme.colorForKey(QStringLiteral("DownloadItemTextHover"));
    m_push = theme.colorForKey(QStringLiteral("DownloadItemTextPush"));
    for (FilterItem* item : m_items) item->setNormalColor(m_normal, m_hover, m_push);
    update();
}

void FilterDropdownView::setVisible(bool visible) {
    // The panel can vanish while the pointer is still over it, so hiding must switch the flag back
    // on too.
    if (!visible) isCellHoverEnabled.store(true);
    QWidget::setVisible(visible);
}

void FilterDropdownView::enterEvent(QEnterEvent*) {
    isCellHoverEnabled.store(false);
    // Coming back within the delay cancels the pending question to the owner.
    m_hideTimer.stop();
}

// Moving from the panel onto one of its child items is not a leave in Qt, so the timer does not
// start while the pointer travels over the choices.
void FilterDropdownView::leaveEvent(QEvent*) {
    isCellHoverEnabled.store(true);
    m_hideTimer.start();
}

// Accepting the press keeps it from travelling on to the parent widget.
void FilterDropdownView::mousePressEvent(QMouseEvent* e) { e->accept(); }

void FilterDropdownView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_background == 1 && !m_header.isNull() && !m_bottom.isNull()) {
        // The first background stretches at any height: caps and a middle.
        const double hh = m_header.deviceIndependentSize().height(), bh = m_bottom.deviceIndependentSize().height();
        p.drawImage(QRectF(0, 0, width(), hh), m_header);
        // With caps of 30 each and a height of 50 the middle would be -10 high; the maximum makes
        // it 0.
        p.drawImage(QRectF(0, hh, width(), std::max(0.0, height() - hh - bh)), m_middle);
        p.drawImage(QRectF(0, height() - bh, width(), bh), m_bottom);
        return;
    }
    const QImage& image = m_images[std::clamp(m_background, 1, 3) - 1];
    // The dark fill keeps the texts on a background when the theme has no image for this number.
    if (!image.isNull()) p.drawImage(rect(), image);
    else p.fillRect(rect(), QColor(30, 30, 30, 240));
}
