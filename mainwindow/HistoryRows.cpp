/*
 * Shows the panel's rows as a list whose rows are painted rather than built from widgets. The list
 * turns pointer positions into a hovered row and an over-the-button flag, which it stores in the
 * model; the model reports the rows touched, and the delegate reads the same state back when it
 * paints them. Presses leave the list as rowClicked or sideClicked with the row number. Painting
 * and hit-testing share the delegate's sideRect(), so the button reacts exactly where it is drawn.
 */
#include "mainwindow/HistoryRows.h"

#include "foundation/ThemeManager.h"
#include "mainwindow/HistoryPanelViews.h"
#include "ui/KWScroller.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

namespace {

// A row's parts, as they lie from its left and right ends.
constexpr int kLeftMargin = 14;
constexpr int kRightMargin = 12;
// The gap between icon and title, title and state text, and state text and button.
constexpr int kSpacing = 8;
constexpr int kIconSize = 16;
constexpr int kSideSize = 18;
constexpr int kTitlePixels = 13;
constexpr int kStatePixels = 12;

// Texts take the theme's colour without its alpha, as the panel's other texts do.
QColor opaque(QColor c) {
    c.setAlpha(255);
    return c;
}

QFont sized(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

QString HistoryRowLook::deviceImageKey(int terminalId) {
    switch (terminalId) {
    case 21: case 22: case 211: case 212: case 214: return QStringLiteral("HistoryPad");
    case 31: case 32: case 221: case 222: case 224: return QStringLiteral("HistoryMobile");
    case 51: case 52: return QStringLiteral("HistoryTV");
    // Ids outside the groups above, such as 0 or 213, get this picture too.
    default: return QStringLiteral("HistoryPC");
    }
}

// ---- the model --------------------------------------------------------------

void HistoryRowModel::setRows(QList<HistoryRowLook> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // The hovered row number belonged to the old rows, so it is cleared inside the reset; the list
    // hovers again afterwards if it still knows where the pointer is.
    m_hovered = -1;
    m_overSide = false;
    endResetModel();
}

// The model is flat: a row has no children, so a valid parent counts none.
int HistoryRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant HistoryRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const HistoryRowLook& look = m_rows.at(index.row());
    if (role == Qt::DisplayRole) return look.title;
    // The state text is asked for at each read because it may differ while the row is hovered. A
    // row without the function shows an empty text.
    if (role == StateTextRole) return look.stateText ? look.stateText(index.row() == m_hovered) : QString();
    return {};
}

// Any row outside the list becomes -1, and overSide cannot be true without a row. Going from row 2
// to row 5 announces both; moving onto the button within row 5 announces row 5 once.
void HistoryRowModel::setHovered(int row, bool overSide) {
    if (row < 0 || row >= m_rows.size()) row = -1;
    overSide = overSide && row >= 0;
    // Mouse moves arrive constantly; without this return each one would repaint the row.
    if (row == m_hovered && overSide == m_overSide) return;
    const int before = m_hovered;
    m_hovered = row;
    m_overSide = overSide;
    changed(before);
    if (row != before) changed(row);
}

bool HistoryRowModel::isSideShown(int row) const {
    // An out-of-range row, -1 included, answers false, so callers can test this before they call
    // look().
    return row >= 0 && row < m_rows.size() && (!m_rows.at(row).sideOnlyWhenHovered || row == m_hovered);
}

void HistoryRowModel::changed(int row) {
    if (row < 0 || row >= m_rows.size()) return;
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i);
}

// ---- the painting -----------------------------------------------------------

HistoryRowDelegate::HistoryRowDelegate(ThemeManager* theme, QObject* parent)
    : QAbstractItemDelegate(parent), m_theme(theme) {
    themeChanged();
}

// Drops the cached pictures and reads the colours again. Nothing is repainted from here, so the
// caller has to update the view.
void HistoryRowDelegate::themeChanged() {
    m_pictures.clear();
    m_icons.clear();
    m_background = historyColour(m_theme, "HistoryItemNormal", QColor(0, 0, 0, 0));
    m_backgroundHover = historyColour(m_theme, "HistoryItemHover", QColor(45, 45, 45));
    m_title = opaque(historyColour(m_theme, "HistoryItemTextNormal", QColor(210, 210, 210)));
    m_titleHover = opaque(historyColour(m_theme, "HistoryItemTextHover", QColor(63, 179, 79)));
    m_state = opaque(historyColour(m_theme, "HistoryActionNameNormal", QColor(130, 130, 130)));
    m_stateHover = opaque(historyColour(m_theme, "HistoryActionNameHover", QColor(130, 130, 130)));
}

// Each picture is read once per theme, not once per row and repaint.
const QImage& HistoryRowDelegate::picture(const QString& key) const {
    auto it = m_pictures.find(key);
    // A null image is stored as well, so a missing picture is not looked up again at each repaint.
    // The returned reference points into the cache and does not outlive themeChanged().
    if (it == m_pictures.end()) it = m_pictures.insert(key, m_theme && !key.isEmpty() ? m_theme->imageForKey(key) : QImage());
    return *it;
}

const QPixmap& HistoryRowDelegate::icon(const QString& key) const {
    auto it = m_icons.find(key);
    if (it == m_icons.end()) {
        const QImage& image = picture(key);
        // Scaled once to fit 16 by 16 with its proportions kept: a 32 by 16 picture becomes 16 by
        // 8, and paint() centres it vertically.
        it = m_icons.insert(key, image.isNull() ? QPixmap()
                                                : QPixmap::fromImage(image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio,
                                                                                  Qt::SmoothTransformation)));
    }
    return *it;
}

QRect HistoryRowDelegate::iconRect(const QRect& row) {
    return {row.left() + kLeftMargin, row.top() + (row.height() - kIconSize) / 2, kIconSize, kIconSize};
}

QRect HistoryRowDelegate::sideRect(const QRect& row) {
    // QRect::right() is the last pixel inside, hence the + 1. In a row 360 wide starting at 0, the
    // button begins at 360 - 12 - 18 = 330 and ends 12 short of the edge.
    return {row.right() + 1 - kRightMargin - kSideSize, row.top() + (row.height() - kSideSize) / 2, kSideSize, kSideSize};
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {0, kHeight}; }

// Lays the row out from both ends: icon at the left, button and state text at the right, and the
// title takes what remains. Hover comes from the model and not from option.state, so the row and
// its button agree with what the list recorded.
void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const HistoryRowModel*>(index.model());
    // The hover state and the row's look exist only in this model class; an index of another
    // model, a proxy for instance, paints nothing.
    if (!model) return;
    const int row = index.row();
    const HistoryRowLook& look = model->look(row);
    const bool hovered = model->hoveredRow() == row;
    const QRect r = option.rect;
    // The view uses one painter for its rows, so the font, pen and render hint set below must not
    // carry over to the next row.
    painter->save();
    painter->fillRect(r, hovered ? m_backgroundHover : m_background);

    const QRect iconPlace = iconRect(r);
    // A row without a hover icon keeps its normal one while hovered.
    const QPixmap& head = icon(hovered && !look.iconHoverKey.isEmpty() ? look.iconHoverKey : look.iconKey);
    if (!head.isNull()) {
        const QRect at = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter,
                                             head.size() / head.devicePixelRatio(), iconPlace);
        painter->drawPixmap(at.topLeft(), head);
    }

    // The state text sits against the image button, or the row's end while the button is hidden.
    const bool sideShown = model->isSideShown(row);
    const QRect side = sideRect(r);
    const QString state = model->data(index, HistoryRowModel::StateTextRole).toString();
    const QFont stateFont = sized(option.font, kStatePixels);
    // Measured in the font it is drawn with; the large box only keeps the measurement from being
    // limited. The width decides how much room the title gets.
    const int stateWidth = QFontMetrics(stateFont).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, state).width();
    // In a row 360 wide starting at 0, the text ends at 322 beside the button and at 348 without
    // it.
    const int stateRight = sideShown ? side.left() - kSpacing : r.right() + 1 - kRightMargin;
    const QRect stateRect(stateRight - stateWidth, r.top(), stateWidth, r.height());
    const int titleLeft = iconPlace.right() + 1 + kSpacing;
    // With a state text 60 wide the title starts at 38 and gets 216 beside a shown button, or 242
    // when it is hidden. A long state text could make the width negative, so it stops at 0.
    const QRect titleRect(titleLeft, r.top(), std::max(0, stateRect.left() - kSpacing - titleLeft), r.height());

    painter->setFont(sized(option.font, kTitlePixels));
    painter->setPen(hovered ? m_titleHover : m_title);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, look.title);
    painter->setFont(stateFont);
    painter->setPen(hovered ? m_stateHover : m_state);
    painter->drawText(stateRect, Qt::AlignLeft | Qt::AlignVCenter, state);

    if (sideShown) {
        const QImage& button = picture(hovered && model->isSideHovered() ? look.sideHoverKey : look.sideNormalKey);
        // Scaled as the theme's picture buttons scale theirs.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The picture is stretched to the whole 18 by 18 square, so its proportions are not kept,
        // unlike the icon's.
        if (!button.isNull()) painter->drawImage(QRectF(side), button);
    }
    painter->restore();
}

// ---- the view ---------------------------------------------------------------

HistoryRowList::HistoryRowList(ThemeManager* theme, QWidget* parent)
    : QListView(parent), m_theme(theme), m_model(new HistoryRowModel(this)),
      m_delegate(new HistoryRowDelegate(theme, this)) {
    setFrameShape(QFrame::NoFrame);
    // Has to be a KWScroller, since themeChanged() casts the bar to that type without a check. It
    // is installed before the single step is set, which would otherwise go to the bar it replaces.
    setVerticalScrollBar(new KWScroller(Qt::Vertical));
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    // The rows share the one height from sizeHint(), so the view need not measure each of them.
    setUniformItemSizes(true);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The steps of a scroll area: 20 points a line.
    verticalScrollBar()->setSingleStep(20);
    viewport()->setAutoFillBackground(false);
    // The scroll bar too is drawn over the panel's picture.
    setStyleSheet(QStringLiteral("QListView, QListView > QWidget > QWidget { background: transparent; }"));
    // Without tracking, moves arrive only while a button is held and hovering would not work.
    viewport()->setMouseTracking(true);
    // The view does not take ownership of a delegate; this one is freed with the list because it
    // is its child.
    setItemDelegate(m_delegate);
    setModel(m_model);
}

void HistoryRowList::setRows(QList<HistoryRowLook> rows) {
    // This clears the hover, so it has to come before hoverAt(), which looks the pointer up among
    // the new rows.
    m_model->setRows(std::move(rows));
    // The row now under a pointer that stayed is the hovered one.
    if (m_pointer) hoverAt(*m_pointer);
}

void HistoryRowList::themeChanged() {
    m_delegate->themeChanged();
    // The delegate has only swapped its colours and emptied its caches; the visible rows still
    // need a repaint.
    viewport()->update();
    // Unset colours leave the scroller's standard ones.
    auto* scroller = static_cast<KWScroller*>(verticalScrollBar());
    scroller->setBackgroundColor(historyColour(m_theme, "ScrollerBk", QColor()));
    scroller->setKnobBackgroundColor(historyColour(m_theme, "ScrollerKnoBk", QColor()));
    scroller->update();
}

// In viewport coordinates, so the result shifts as the list scrolls.
QRect HistoryRowList::rowRect(int row) const { return visualRect(m_model->index(row)); }

QRect HistoryRowList::sideRect(int row) const { return HistoryRowDelegate::sideRect(rowRect(row)); }

void HistoryRowList::hoverAt(const QPoint& pos) {
    // Kept even when no row lies there, so that setRows() can hover a row that later appears under
    // the pointer.
    m_pointer = pos;
    const int row = indexAt(pos).row();
    // No isSideShown() test is needed: the row becomes hovered by this same call, and a hovered
    // row shows its button.
    m_model->setHovered(row, row >= 0 && sideRect(row).contains(pos));
    if (row >= 0) viewport()->setCursor(Qt::PointingHandCursor);
    else viewport()->unsetCursor();
}

bool HistoryRowList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        m_pointer.reset();
        m_model->setHovered(-1, false);
        viewport()->unsetCursor();
    } else if (event->type() == QEvent::ToolTip) {
        // Only the image button has a tip.
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = indexAt(help->pos()).row();
        // isSideShown() comes first because it rejects -1, the row of a position below the last
        // item, before look() is called.
        if (m_model->isSideShown(row) && sideRect(row).contains(help->pos()) && !m_model->look(row).sideTip.isEmpty()) {
            // The rectangle limits the tip to the button: it goes away once the pointer leaves it.
            QToolTip::showText(help->globalPos(), m_model->look(row).sideTip, viewport(), sideRect(row));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    // Leave events go on to the base class too; only tooltip events end here.
    return QListView::viewportEvent(event);
}

// The base class is not called, so moving with a button held starts no selection or drag.
void HistoryRowList::mouseMoveEvent(QMouseEvent* event) { hoverAt(event->position().toPoint()); }

void HistoryRowList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Looked up afresh because the hover may be out of date: after a wheel scroll no row is
    // hovered, yet a press without a move must still reach the row now under the pointer.
    hoverAt(event->position().toPoint());
    const int row = m_model->hoveredRow();
    if (row < 0) return;
    // Like the image button, the row acts on the press.
    if (m_model->isSideHovered()) Q_EMIT sideClicked(row);
    else Q_EMIT rowClicked(row);
}

// The press has already acted, so the release is swallowed and the view's own click handling does
// not run.
void HistoryRowList::mouseReleaseEvent(QMouseEvent*) {}

// Qt delivers the second press of a quick pair as a double click; treated as a press, it acts
// again instead of being lost.
void HistoryRowList::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void HistoryRowList::wheelEvent(QWheelEvent* event) {
    QListView::wheelEvent(event);
    // The list moved under the pointer: no row is hovered until it moves.
    m_pointer.reset();
    m_model->setHovered(-1, false);
}

// The keys scroll the list; there is no current row to move.
void HistoryRowList::keyPressEvent(QKeyEvent* event) { QAbstractScrollArea::keyPressEvent(event); }
