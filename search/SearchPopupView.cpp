/*
 * Builds the drop-down's widgets from plain data. New sections or colours are stored first, then
 * rebuild() throws away the old headers and rows and makes them again, so nothing is patched in
 * place. Click handlers carry the numbers of their section and row and report a click as a signal,
 * leaving the stored data unchanged. Entering, leaving and hiding the frame switch
 * isCellHoverEnabled.
 */
#include "search/SearchPopupView.h"

#include "foundation/AppGlobals.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Headers use this height too: a titled section of three rows takes 4 x 28 = 112 pixels.
constexpr int kRowHeight = 28;

// A row that reports a click anywhere on it and lights up under the pointer.
class RowWidget : public QWidget {
public:
    RowWidget(std::function<void()> chosen, QWidget* parent) : QWidget(parent), m_chosen(std::move(chosen)) {
        setAttribute(Qt::WA_Hover);
        // Makes the row fill itself with its Window colour, the one paintWith() changes; without
        // it the hover colour would not show.
        setAutoFillBackground(true);
        setFixedHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
    }
    void setColours(const QColor& normal, const QColor& hover) {
        m_normal = normal;
        m_hover = hover;
        paintWith(m_normal);
    }

protected:
    void enterEvent(QEnterEvent*) override { paintWith(m_hover); }
    void leaveEvent(QEvent*) override { paintWith(m_normal); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Chosen on release, so dragging off the row before letting go cancels. A release at y 27
        // still counts, one at y 28 does not.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_chosen) m_chosen();
    }

private:
    void paintWith(const QColor& colour) {
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
    }
    std::function<void()> m_chosen;
    QColor m_normal, m_hover;
};

// Alpha is dropped: QColor(0x2b, 0x2b, 0x2b) gives "#2b2b2b", and a half-transparent colour comes
// out opaque.
QString css(const QColor& c) { return c.name(QColor::HexRgb); }

}  // namespace

SearchPopupView::SearchPopupView(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("SearchPopupView"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this);
    // The one pixel at each side keeps the self-filling rows off the border drawn by the
    // stylesheet.
    m_layout->setContentsMargins(1, 6, 1, 6);
    m_layout->setSpacing(0);
    // Hidden explicitly, so that showing the parent does not bring the drop-down up with it.
    hide();
}

// Hides QWidget::setPalette, which is not virtual: a call through a QWidget pointer reaches the
// base one instead. Colours are written into each widget as it is made, hence the rebuild.
void SearchPopupView::setPalette(const Palette& palette) {
    m_palette = palette;
    rebuild();
}

void SearchPopupView::setSections(const QList<Section>& sections) {
    m_sections = sections;
    rebuild();
}

// A section with a title but no rows counts as empty, matching rebuild(), which draws nothing for
// it.
bool SearchPopupView::isEmpty() const {
    for (const Section& s : m_sections) {
        if (!s.rows.isEmpty()) return false;
    }
    return true;
}

// The pointer is good only until the next setSections() or setPalette(), since both delete the
// labels.
QLabel* SearchPopupView::rowLabel(int section, int row) const {
    if (section < 0 || section >= m_labels.size() || row < 0 || row >= m_labels[section].size()) return nullptr;
    return m_labels[section][row];
}

void SearchPopupView::rebuild() {
    // takeAt() returns null once the layout is empty, which ends the loop. A layout item does not
    // own its widget, so both are deleted; labels and buttons go with their header or row.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_labels.clear();
    // The leading dot limits the rule to this exact class, so child labels and buttons do not get
    // the background and border.
    setStyleSheet(QStringLiteral(".SearchPopupView { background: %1; border: 1px solid %2; }")
                      .arg(css(m_palette.background), css(m_palette.border)));
    QPalette own = QFrame::palette();
    own.setColor(QPalette::Window, m_palette.background);
    // The base setter is named because this class's own takes another type and would end in
    // rebuild() again.
    QFrame::setPalette(own);

    for (int s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        // Added before empty sections are skipped, so m_labels keeps the numbering of m_sections.
        // If section 0 has no rows and section 1 has two, rowLabel(0, 0) is null and rowLabel(1,
        // 0) is the first row shown.
        m_labels.append(QList<QLabel*>());
        if (section.rows.isEmpty()) continue;
        if (!section.title.isEmpty()) {
            auto* header = new QWidget(this);
            header->setFixedHeight(kRowHeight);
            auto* line = new QHBoxLayout(header);
            line->setContentsMargins(12, 0, 10, 0);
            auto* title = new QLabel(header);
            title->setTextFormat(Qt::PlainText);
            title->setText(section.title);
            title->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(m_palette.title)));
            line->addWidget(title);
            line->addStretch(1);
            if (!section.actionText.isEmpty()) {
                auto* action = new QToolButton(header);
                action->setText(section.actionText);
                action->setAutoRaise(true);
                action->setCursor(Qt::PointingHandCursor);
                action->setStyleSheet(
                    QStringLiteral("QToolButton { color: %1; border: none; font-size: 12px; }").arg(css(m_palette.title)));
                connect(action, &QToolButton::clicked, this, [this, s] { Q_EMIT actionClicked(s); });
                line->addWidget(action);
            }
            m_layout->addWidget(header);
            // Made while the drop-down may be shown: a child added to a shown
            // widget stays hidden until shown, and the layout leaves it out.
            header->show();
        }
        for (int r = 0; r < section.rows.size(); ++r) {
            const Row& row = section.rows[r];
            // The numbers are captured by value and stay right because any change of sections
            // makes new rows.
            auto* widget = new RowWidget([this, s, r] { Q_EMIT rowChosen(s, r); }, this);
            widget->setColours(m_palette.background, m_palette.hover);
            auto* line = new QHBoxLayout(widget);
            line->setContentsMargins(12, 0, 10, 0);
            line->setSpacing(6);
            if (!row.mark.isEmpty()) {
                auto* mark = new QLabel(widget);
                mark->setTextFormat(Qt::PlainText);
                mark->setText(row.mark);
                mark->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(css(m_palette.title)));
                line->addWidget(mark);
            }
            auto* label = new QLabel(widget);
            // Words come from the user and the service: never read as markup.
            label->setTextFormat(Qt::PlainText);
            label->setText(row.text);
            label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(css(m_palette.text)));
            // Lets a press on the text go to the row beneath.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(label, 1);
            m_labels[s].append(label);
            if (row.deletable) {
                auto* remove = new QToolButton(widget);
                remove->setText(QStringLiteral("×"));
                remove->setAutoRaise(true);
                remove->setToolTip(QStringLiteral("删除"));
                remove->setStyleSheet(
                    QStringLiteral("QToolButton { color: %1; border: none; }").arg(css(m_palette.title)));
                // The button takes its own clicks, so a click here emits rowDeleted without
                // rowChosen.
                connect(remove, &QToolButton::clicked, this, [this, s, r] { Q_EMIT rowDeleted(s, r); });
                line->addWidget(remove);
            }
            m_layout->addWidget(widget);
            widget->show();
        }
    }
    adjustSize();
}

// Moving on to a child row is no leave for the frame, so the flag stays cleared while the pointer
// travels between rows.
void SearchPopupView::enterEvent(QEnterEvent* e) {
    isCellHoverEnabled = false;
    QFrame::enterEvent(e);
}

void SearchPopupView::leaveEvent(QEvent* e) {
    isCellHoverEnabled = true;
    QFrame::leaveEvent(e);
}

// Closing under the pointer must also set the flag, or hovering elsewhere could stay off.
void SearchPopupView::hideEvent(QHideEvent* e) {
    isCellHoverEnabled = true;
    QFrame::hideEvent(e);
}
