/*
 * Turns mouse events into a checked value and a matching icon. The value changes on the press,
 * before the base class handles it; entering, releasing and leaving only choose the picture for
 * the current value.
 */
#include "ui/CheckBox.h"

#include <QMouseEvent>

CheckBox::CheckBox(QWidget* parent) : ColorTextButton(parent) {}

CheckBox::CheckBox(const QString& title, QWidget* parent) : ColorTextButton(title, parent) {}

void CheckBox::setChecked(bool checked) {
    m_checked = checked;
    setImage(normalPicture());
}

void CheckBox::setUnCheckImage(const QImage& unChecked, const QImage& unCheckedHover, const QImage& unCheckedDown,
                               const QImage& checked, const QImage& checkedHover, const QImage& checkedDown) {
    m_unCheckedImage = unChecked;
    m_unCheckedHoverImage = unCheckedHover;
    m_unCheckedDownImage = unCheckedDown;
    m_checkedImage = checked;
    m_checkedHoverImage = checkedHover;
    m_checkedDownImage = checkedDown;
    update();
}

void CheckBox::showIfSet(const QImage& picture) {
    if (!picture.isNull()) setImage(picture);
}

void CheckBox::enterEvent(QEnterEvent* e) {
    showIfSet(hoverPicture());
    // The hand is shown on entry whatever useHandStyle says.
    setCursor(Qt::PointingHandCursor);
    ColorTextButton::enterEvent(e);
    update();
}

void CheckBox::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    // A disabled box follows the mouse but keeps its value.
    if (isEnabled()) m_checked = !m_checked;
    // The value has already been toggled, so pressing an enabled unchecked box shows the checked
    // pressed picture.
    showIfSet(downPicture());
    ColorTextButton::mousePressEvent(e);
    update();
}

void CheckBox::mouseReleaseEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    // The value set on the press stands either way; the cell keeps state 2.
    if (containsPoint(e->position())) showIfSet(hoverPicture());
    else setChecked(m_checked);
    update();
}

void CheckBox::leaveEvent(QEvent* e) {
    // Set without the null check of showIfSet(), so an unset normal picture clears the icon
    // instead of leaving the hover or pressed one behind.
    setImage(normalPicture());
    ColorTextButton::leaveEvent(e);
    setCursor(Qt::ArrowCursor);
    update();
}
