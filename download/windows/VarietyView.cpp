/*
 * Lays out and fills the chooser for a dated programme: year buttons, month buttons and a scrolled
 * list of episode lines. setVariety builds the three areas and has to come first, since the month
 * layout and the episode reload return at once without them. Episode buttons are kept and reused
 * between reloads. Each is tied to its model item, so a release on a line flips the highlight and
 * writes the same value into the item's pick.
 */
#include "download/windows/VarietyView.h"

#include "download/windows/VarietyModels.h"
#include "foundation/Extensions.h"
#include "ui/VarietyScroller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

const QColor kGridBackground(248, 248, 248);

void applyRowLook(ColorTextButton* b, const QColor& push, bool images) {
    b->setNormalColor(QColor::fromRgbF(0.4f, 0.4f, 0.4f));
    b->setHoverColor(QColor(69, 176, 0));
    b->setPushColor(push);
    QFont f = b->font();
    f.setPixelSize(14);
    b->setFont(f);
    if (images) {
        b->setNormalImageName(QStringLiteral("selectionNormal"));
        b->setHoverImageName(QStringLiteral("selectionHover"));
        b->setSelectImageName(QStringLiteral("selectionSelected"));
    }
}

}  // namespace

VarietyYearButton::VarietyYearButton(QWidget* parent) : ColorTextButton(parent) { applyRowLook(this, Qt::white, true); }

VarietyMonthButton::VarietyMonthButton(QWidget* parent) : ColorTextButton(parent) {
    applyRowLook(this, QColor(69, 176, 0), false);
}

VarietyItemButton::VarietyItemButton(QWidget* parent) : ColorTextButton(parent) {
    applyRowLook(this, Qt::white, false);
    setNormalImageName(QStringLiteral("varietyItemNormal"));
    setHoverImageName(QStringLiteral("varietyItemHover"));
    setSelectImageName(QStringLiteral("varietyItemSelected"));
    setTextLeftPadding(10);
}

void VarietyItemButton::mouseReleaseEvent(QMouseEvent* e) {
    // The new state is worked out once, before the base handler runs, and the same value goes to
    // the item. The button and the model thus get the same pick.
    const bool highlight = !heightLight();
    setHeightLight(highlight);
    ColorTextButton::mouseReleaseEvent(e);
    if (varietyItem) varietyItem->setBSelected(highlight);
}

void VarietyItemButton::paintEvent(QPaintEvent* e) {
    ColorTextButton::paintEvent(e);
    if (!varietyItem || !varietyItem->bOnlySupportVIPDownload) return;
    static const QImage badge = loadImage(QStringLiteral("select_vip"));
    if (badge.isNull()) return;
    QPainter p(this);
    // The badge sits flush with the top right corner. Its device-independent width is used because
    // a high-density image has more pixels than the space it covers.
    p.drawImage(QPointF(width() - badge.deviceIndependentSize().width(), 0), badge);
}

VarietyView::VarietyView(const QRect& frame, QWidget* parent) : QWidget(parent) { setGeometry(frame); }

void VarietyView::setVariety(Variety* variety, unsigned maxRows) {
    // Deleting the scroll area also deletes the grid inside it and the episode buttons on the
    // grid. The cached list holds plain pointers to those buttons, so it must be emptied here.
    delete m_yearView;
    delete m_monthView;
    delete m_scroll;
    m_cached.clear();
    m_shown = 0;
    const int e = episodeAreaHeight(maxRows);
    const int years = variety ? int(variety->varietyYearArray.size()) : 0;
    const VarietyYear* selected = variety ? variety->selectedVarietyYear : nullptr;
    const int months = selected ? int(selected->varietyMonthArray.size()) : 0;
    const int y = yearRowsHeight(years);
    const int m = monthRowsHeight(months);
    // With 10 years, 12 months and 5 visible lines the parts are 64, 42 and 190 high, 296 in all.
    const int h = y + m + e;
    const int w = width();
    setFixedHeight(h);
    resize(w, h);

    m_yearView = new SimpleCollectionView(this);
    m_yearView->setGeometry(0, 0, w, y);
    m_yearView->delegate = rowDelegate;
    m_monthView = new SimpleCollectionView(this);
    m_monthView->setGeometry(0, y, w, m);
    m_monthView->delegate = rowDelegate;

    m_scroll = new QScrollArea(this);
    m_scroll->setGeometry(0, y + m, w - 4, e);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* scroller = new VarietyScroller(Qt::Vertical);
    scroller->setBackgroundColor(kGridBackground);
    // The scroll area takes ownership of the new bar and deletes the one it had.
    m_scroll->setVerticalScrollBar(scroller);
    QPalette pal = m_scroll->viewport()->palette();
    pal.setColor(QPalette::Window, kGridBackground);
    m_scroll->viewport()->setPalette(pal);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_grid = new QWidget;
    m_grid->setAutoFillBackground(true);
    m_grid->setPalette(pal);
    m_grid->resize(kGridWidth, e);
    m_scroll->setWidget(m_grid);
    m_scroll->show();
    m_yearView->show();
    m_monthView->show();

    // Only the year buttons are placed here. Month buttons wait for
    // varietyMonthLayoutWithMonthCount, and the episode lines for the reload.
    m_yearView->putSelectButtons(years, 8, QRectF(0, y - 24, 50, 24), 10, 8, kYearButton);
}

void VarietyView::varietyMonthLayoutWithMonthCount(int count) {
    if (!m_monthView) return;
    m_monthView->putSelectButtons(count, 12, QRectF(0, m_monthView->height() - 24, 32, 24), 8, 10, kMonthButton);
}

void VarietyView::reloadVarietyItemViewWithVariety(Variety* variety) {
    if (!m_grid) return;
    VarietyYear* year = variety ? variety->selectedVarietyYear : nullptr;
    VarietyMonth* month = year ? year->selectedVarietyMonth : nullptr;
    const int count = month ? int(month->varietyItemArray.size()) : 0;
    // The cache grows to the longest month shown so far and does not shrink until the next
    // setVariety.
    while (m_cached.size() < count) {
        VarietyItemButton* b = makeItemButton ? makeItemButton(m_grid) : new VarietyItemButton(m_grid);
        b->setParent(m_grid);
        m_cached.append(b);
    }
    for (int k = 0; k < m_cached.size(); ++k) {
        VarietyItemButton* b = m_cached[k];
        if (k >= count) {
            b->hide();
            // A spare button lets go of its item, so it can no longer change the pick or draw the
            // badge of an episode from another month.
            b->varietyItem = nullptr;
            continue;
        }
        VarietyItem* item = month->varietyItemArray[size_t(k)].get();
        b->varietyItem = item;
        item->varietyItemButton = b;
        // The highlight is taken from the model because a reused button still carries the state of
        // its former episode, and the next release toggles from what is set here.
        b->setHeightLight(item->bSelected());
        b->setTitle(item->name);
        // Each line takes 38 pixels with its gap, so the third one (k = 2) starts at 76.
        b->setGeometry(0, k * (kCellHeight + kLineGap), kGridWidth, kCellHeight);
        b->show();
    }
    m_shown = count;
    // The grid is at least as high as the viewport, so a short month still fills the area with the
    // background; 10 lines need 380.
    m_grid->resize(kGridWidth, std::max(m_scroll->viewport()->height(), count * (kCellHeight + kLineGap)));
    m_scroll->verticalScrollBar()->setValue(0);
}

QList<VarietyItemButton*> VarietyView::itemButtons() const { return m_cached.mid(0, m_shown); }
