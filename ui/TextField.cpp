/*
 * Switches the focus look on after the line edit has handled a mouse press of any button.
 */
#include "ui/TextField.h"

#include <QMouseEvent>

TextField::TextField(QWidget* parent) : FocusBorderField(std::make_unique<TextFieldCell>(), parent) {
    cell()->setBezelStyle(0);
}

void TextField::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    cell()->setBFocus(true);
    update();
}
