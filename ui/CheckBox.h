#pragma once

#include "ui/ColorTextButton.h"

#include <QImage>

// A colour text button whose icon shows the checked or unchecked picture, with
// normal, hover and pressed pictures of each. A press toggles `checked()` and
// then sends `clicked`, so the handler reads the new value. A disabled box
// keeps its value and sends nothing.
class CheckBox : public ColorTextButton {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    explicit CheckBox(const QString& title, QWidget* parent = nullptr);

    bool checked() const { return m_checked; }
    // Stores the value and shows its normal picture (none when unset); sends nothing.
    void setChecked(bool checked);

    // Sets all six pictures; the shown one changes with the next setChecked().
    void setUnCheckImage(const QImage& unChecked, const QImage& unCheckedHover, const QImage& unCheckedDown,
                         const QImage& checked, const QImage& checkedHover, const QImage& checkedDown);

    // Plain storing; the shown picture does not change.
    QImage unCheckedImage() const { return m_unCheckedImage; }
    void setUnCheckedImage(const QImage& image) { m_unCheckedImage = image; }
    QImage unCheckedHoverImage() const { return m_unCheckedHoverImage; }
    void setUnCheckedHoverImage(const QImage& image) { m_unCheckedHoverImage = image; }
    QImage unCheckedDownImage() const { return m_unCheckedDownImage; }
    void setUnCheckedDownImage(const QImage& image) { m_unCheckedDownImage = image; }
    QImage checkedImage() const { return m_checkedImage; }
    void setCheckedImage(const QImage& image) { m_checkedImage = image; }
    QImage checkedHoverImage() const { return m_checkedHoverImage; }
    void setCheckedHoverImage(const QImage& image) { m_checkedHoverImage = image; }
    QImage checkedDownImage() const { return m_checkedDownImage; }
    void setCheckedDownImage(const QImage& image) { m_checkedDownImage = image; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage normalPicture() const { return m_checked ? m_checkedImage : m_unCheckedImage; }
    QImage hoverPicture() const { return m_checked ? m_checkedHoverImage : m_unCheckedHoverImage; }
    QImage downPicture() const { return m_checked ? m_checkedDownImage : m_unCheckedDownImage; }
    // An unset picture leaves the shown one in place.
    void showIfSet(const QImage& picture);

    bool m_checked = false;
    QImage m_unCheckedImage, m_unCheckedHoverImage, m_unCheckedDownImage;
    QImage m_checkedImage, m_checkedHoverImage, m_checkedDownImage;
};
