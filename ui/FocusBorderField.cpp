/*
 * The field is painted in three layers: the cell's background, QLineEdit's own text over a
 * transparent base, then the cell's border. Colours, focus look and line placement live in the
 * cell, while the field hands it the font and turns its rectangle into text margins. That
 * placement is repeated after construction, a resize, or a font or style change. The end of
 * editing, signalled or by loss of focus, arrives in textDidEndEditing.
 */
#include "ui/FocusBorderField.h"

#include "platform/NotificationCenter.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>

#include <cmath>

namespace {

// QLineEdit's own inner margins around its line.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

}  // namespace

// The cell must not be null: it is used at once and throughout the class without a check.
FocusBorderField::FocusBorderField(std::unique_ptr<FocusBorderCell> cell, QWidget* parent)
    : QLineEdit(parent), m_cell(std::move(cell)) {
    m_cell->setBordered(true);
    m_cell->setEditable(true);
    m_cell->setFont(font());
    // Read before the palette's base turns transparent below; afterwards the cell would get a
    // transparent background.
    m_cell->setBackgroundColor(palette().color(QPalette::Base));
    m_cell->setDrawsBackground(true);

    // Frame and read-only state are read back from the cell, so its flags have to be set first.
    setFrame(m_cell->isBordered());
    setReadOnly(!m_cell->isEditable());
    // The cell fills the background; the base panel stays see-through over it.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);

    connect(this, &QLineEdit::editingFinished, this, [this] { textDidEndEditing(); });
    placeText();
}

FocusBorderField::~FocusBorderField() = default;

void FocusBorderField::setNormalBorderColor(const QColor& color) { m_cell->setNormalBorderColor(color); }

void FocusBorderField::setFocusBorderColor(const QColor& color) { m_cell->setFocusBorderColor(color); }

void FocusBorderField::setFocus(bool focus) { m_cell->setBFocus(focus); }

QColor FocusBorderField::backgroundColor() const { return m_cell->backgroundColor(); }

void FocusBorderField::setBackgroundColor(const QColor& color) {
    m_cell->setBackgroundColor(color);
    update();
}

void FocusBorderField::textDidEndEditing() {
    m_cell->setBFocus(false);
    update();
}

// Text margins are not part of this rectangle, so placeText can call it repeatedly without its
// earlier margins shifting the result.
QRectF FocusBorderField::lineRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return QRectF(contents).adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

void FocusBorderField::placeText() {
    // The base centres its line in what the margins leave; leaving exactly the
    // cell's rectangle puts text and editor where the cell says.
    const QRectF base = lineRect();
    // For example, a line from y 3 to 23 and a cell rectangle from 6 to 20 give margins of 3 and
    // 3. Rounding down turns 2.5 into 2, which leaves the line slightly taller instead of cutting
    // it.
    const QRectF centred = m_cell->editorRectForFrame(base);
    QMargins margins = textMargins();
    margins.setTop(int(std::floor(centred.top() - base.top())));
    margins.setBottom(int(std::floor(base.bottom() - centred.bottom())));
    if (margins != textMargins()) setTextMargins(margins);
}

void FocusBorderField::paintEvent(QPaintEvent* event) {
    const QRectF frame = rect();
    if (m_cell->drawsBackground() && m_cell->backgroundColor().isValid()) {
        // This painter must end with the block, because QLineEdit::paintEvent opens its own on the
        // same widget.
        QPainter painter(this);
        painter.fillRect(frame, m_cell->backgroundColor());
    }
    QLineEdit::paintEvent(event);

    const QColor border = m_cell->currentBorderColor();
    if (!border.isValid()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred on the frame's edge: half of it lies inside the field.
    painter.setPen(QPen(border, FocusBorderCell::kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
}

void FocusBorderField::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // A held key sends repeated releases; only the real one at the end is announced.
    if (event->isAutoRepeat()) return;
    QString name;
    switch (event->key()) {
    case Qt::Key_Return: name = QStringLiteral("ENTERKEYUP"); break;
    // Shift+Tab arrives as Key_Backtab, so both directions give the same notification.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: name = QStringLiteral("TABKEYUP"); break;
    default: return;
    }
    // The field travels as a QObject pointer, so receivers have to read that type from the variant
    // and cast it.
    NotificationCenter::defaultCenter().post(
        name, nullptr, {{QStringLiteral("control"), QVariant::fromValue<QObject*>(this)}});
}

void FocusBorderField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A menu popping up or the window going to the background does not end editing.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    // QLineEdit may already have emitted editingFinished for this same loss of focus, so
    // textDidEndEditing can run twice and overrides must tolerate that.
    textDidEndEditing();
}

void FocusBorderField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeText();
}

void FocusBorderField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The cell needs the new font before placeText asks it for a rectangle.
        m_cell->setFont(font());
        placeText();
    }
}
