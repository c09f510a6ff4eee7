/*
 * Builds a focus-bordered line edit whose typed characters are masked.
 */
#include "ui/SecureTextField.h"

SecureTextField::SecureTextField(QWidget* parent)
    : FocusBorderField(std::make_unique<SecureTextFieldCell>(), parent) {
    setEchoMode(QLineEdit::Password);
}
