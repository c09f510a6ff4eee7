#pragma once

#include "ui/MouseFollowingWidget.h"
#include "ui/NamedImageCache.h"
#include "ui/StateImages.h"

#include <QImage>
#include <QString>
#include <QTextCharFormat>
#include <QWidget>

#include <limits>

// Self-drawn image buttons. Each kind keeps one image per interaction state,
// switches state on mouse events, draws the image of its state and sends
// `clicked` itself; which event sends it differs by kind (see each class).
// Images are drawn with their lower-left corner at the button's lower-left
// corner unless a kind says otherwise. The owner pushes every image or image
// name; setters do not redraw (call update(), or the next mouse event does).
//
// Mouse events reach these buttons also while they are disabled: only
// ImageButton looks at the enabled flag.
class CustomButton : public MouseFollowingWidget {
    Q_OBJECT
public:
    explicit CustomButton(QWidget* parent = nullptr);

Q_SIGNALS:
    // The action.
    void clicked();

protected:
    // Posts "CUSTOMCONTROL_MOUSE_MOVED" with "id" and "location" (in window coordinates).
    void postMouseMoved(const QPointF& localPosition);
    // Posts "CUSTOMCONTROL_MOUSE_EXITED" with "id".
    void postMouseExited();
    // Draws `image` whole and unscaled with its lower-left corner at the
    // button's lower-left corner.
    void drawAtOrigin(QPainter& painter, const QImage& image, qreal opacity = 1.0) const;

    // The look of the kinds that change with the pointer: normal, pointer
    // inside, pressed. Owners may set any value; only these three draw.
    enum Look : quint64 { kNormal = 0, kHover = 1, kPressed = 2 };
    quint64 look() const { return m_look; }
    // Without redrawing (the kinds' setState).
    void setLook(quint64 look) { m_look = look; }
    // Sets the look and redraws.
    void showLook(quint64 look);
    // Of the three values, the one for the current look; an empty one for any other look.
    template <typename T>
    T forLook(const T& normal, const T& hover, const T& pressed) const {
        switch (m_look) {
        case kNormal: return normal;
        case kHover: return hover;
        case kPressed: return pressed;
        default: return T();
        }
    }

private:
    quint64 m_look = kNormal;
};

// Three images: normal (0), mouse inside (1), mouse down (2). A release
// always returns to 0 and sends the action, wherever the pointer is.
class CustomControl : public CustomButton {
    Q_OBJECT
public:
    explicit CustomControl(QWidget* parent = nullptr);

    QImage normalImg() const { return m_normalImg; }
    void setNormalImg(const QImage& image) { m_normalImg = image; }
    QImage mouseEnterImg() const { return m_mouseEnterImg; }
    void setMouseEnterImg(const QImage& image) { m_mouseEnterImg = image; }
    QImage mouseDownImg() const { return m_mouseDownImg; }
    void setMouseDownImg(const QImage& image) { m_mouseDownImg = image; }
    quint64 state() const { return look(); }
    void setState(quint64 state) { setLook(state); }
    QImage getImage() const { return m_normalImg; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_normalImg, m_mouseEnterImg, m_mouseDownImg;
};

// A CustomControl that posts "CUSTOMCONTROL_MOUSE_EXITED" on the press,
// before it shows its pressed image (a tip under it must go away).
class Minimize : public CustomControl {
    Q_OBJECT
public:
    using CustomControl::CustomControl;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// Two images, normal (0) and hover (1); sends the action on the PRESS.
class CustomControlEx : public CustomButton {
    Q_OBJECT
public:
    explicit CustomControlEx(QWidget* parent = nullptr);

    // Take image names, loaded with loadImage.
    void setImage(const QString& name);
    void setAlternateImage(const QString& name);
    QImage getImage() const { return m_image; }
    QImage alternateImage() const { return m_alternateImage; }
    int state() const { return int(look()); }
    void setState(int state) { setLook(quint64(state)); }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_image, m_alternateImage;
};

// Images by name (resource name or file path) for normal, hot, selected and
// disabled, scaled into the whole button. 0 normal, 1 hot, 2 pressed; the
// release sends the action only while enabled. Disabled, it draws its
// disable image in every state.
class ImageButton : public CustomButton {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

    void setNormalImageName(const QString& name) { m_stateimges.setNormalimg(name); }
    void setHotImageName(const QString& name) { m_stateimges.setHotimage(name); }
    void setSelectImageName(const QString& name) { m_stateimges.setSelectedimage(name); }
    void setDisableImageName(const QString& name) { m_stateimges.setDisableimage(name); }
    quint64 state() const { return look(); }
    // The name drawn for the current state and enabled flag.
    QString currentImageName() const;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    StateImages m_stateimges;
    NamedImageCache m_images;
};

// Normal and hot images; the pressed look is the hot image at 0.8 opacity.
// 0 normal, 1 hot, 2 pressed; the release sends the action, wherever the pointer is.
class KButton : public CustomButton {
    Q_OBJECT
public:
    explicit KButton(QWidget* parent = nullptr);

    QImage normalImg() const { return m_normalImg; }
    void setNormalImg(const QImage& image) { m_normalImg = image; }
    QImage hotImg() const { return m_hotImg; }
    void setHotImg(const QImage& image) { m_hotImg = image; }
    int state() const { return int(look()); }
    void setState(int state) { setLook(quint64(state)); }
    QImage getImage() const { return m_normalImg; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_normalImg, m_hotImg;
};

// A text drawn with its attributes (font, foreground) at the lower-left
// corner; sends the action on the press; hand cursor while inside.
class TextButton : public CustomButton {
    Q_OBJECT
public:
    explicit TextButton(QWidget* parent = nullptr);

    QTextCharFormat textAttributes() const { return m_attributes; }
    void setTextAttributes(const QTextCharFormat& attributes) { m_attributes = attributes; }
    QString text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QTextCharFormat m_attributes;
    QString m_text;
};

// 0 unselected, 1 selected, kInvalidState ignores clicks. A press selects and
// sends the action; it never deselects and does not clear its siblings.
class RadioButton : public CustomButton {
    Q_OBJECT
public:
    static constexpr quint64 kInvalidState = std::numeric_limits<quint64>::max();

    explicit RadioButton(QWidget* parent = nullptr);

    quint64 state() const { return m_state; }
    void setState(quint64 state) { m_state = state; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    quint64 m_state = 0;
    NamedImageCache m_images;
};

// Two images, normal and hover, shown while the window is active and the
// mouse is over it. Sends the action on the press. Its own enabled flag
// gates neither drawing nor the action. The press logs "m_d!" with the
// button's objectName(), which owners set to the action's name.
class ArrowButton : public QWidget {
    Q_OBJECT
public:
    explicit ArrowButton(QWidget* parent = nullptr);

    QImage imageNormal() const { return m_imageNormal; }
    void setImageNormal(const QImage& image) { m_imageNormal = image; }
    QImage imageHover() const { return m_imageHover; }
    void setImageHover(const QImage& image) { m_imageHover = image; }
    int state() const { return m_state; }
    bool enabledFlag() const { return m_isEnabled; }
    void setIsEnabled(bool enabled);

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int m_state = 0;
    bool m_isEnabled = false;
    QImage m_imageNormal, m_imageHover;
};
