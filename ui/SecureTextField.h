#pragma once

#include "ui/FocusBorderField.h"

// A password field. A click alone does not switch the focus look on: its
// kinds, or the owner through setFocus(true), do; end of editing switches it off.
class SecureTextField : public FocusBorderField {
    Q_OBJECT
public:
    explicit SecureTextField(QWidget* parent = nullptr);

    SecureTextFieldCell* cell() const { return static_cast<SecureTextFieldCell*>(focusCell()); }
};
