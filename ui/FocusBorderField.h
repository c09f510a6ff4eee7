#pragma once

#include "ui/TextFieldCell.h"

#include <QLineEdit>

#include <memory>

// What TextField and SecureTextField share: a single-line field drawn through
// its own cell (background, vertically centred line, focus border), and the
// Return and Tab key-ups announced as "ENTERKEYUP" and "TABKEYUP" with the
// field under "control".
class FocusBorderField : public QLineEdit {
    Q_OBJECT
public:
    ~FocusBorderField() override;

    // Passed to the cell; no redraw.
    void setNormalBorderColor(const QColor& color);
    void setFocusBorderColor(const QColor& color);
    // Shows the field as focused or not; no redraw. QWidget's setFocus()
    // overloads stay available.
    using QLineEdit::setFocus;
    void setFocus(bool focus);

    // The cell's background colour, filled behind the text; redraws.
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);

protected:
    explicit FocusBorderField(std::unique_ptr<FocusBorderCell> cell, QWidget* parent);

    FocusBorderCell* focusCell() const { return m_cell.get(); }

    // End of editing: the focus look goes off and the field redraws.
    virtual void textDidEndEditing();

    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where the base draws its single line, before the cell centres it.
    QRectF lineRect() const;
    void placeText();

    std::unique_ptr<FocusBorderCell> m_cell;
};
