#pragma once

#include "ui/FocusBorderField.h"

// A plain-text field that shows its focus border from the click that starts
// editing until editing ends.
class TextField : public FocusBorderField {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    TextFieldCell* cell() const { return static_cast<TextFieldCell*>(focusCell()); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
