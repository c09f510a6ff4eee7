#pragma once

#include "ui/ColorButtonCell.h"
#include "ui/MouseFollowingWidget.h"

#include <QPushButton>
#include <QWidget>

#include <atomic>
#include <memory>

// The clickable text-and-colour button, drawn entirely by its ColorButtonCell.
// It sends `clicked` when the mouse goes DOWN (once, enabled only), follows
// the mouse in `state()` (0 normal, 1 hover, 2 pressed) also while disabled,
// shows the pointing-hand cursor on entry and can announce mouse movement and
// exit and the Return and Tab keys through the default notification center.
// The owner pushes title, font (QWidget::setFont), colours and image names.
class ColorTextButton : public MouseFollowingWidget {
    Q_OBJECT
public:
    explicit ColorTextButton(QWidget* parent = nullptr);
    explicit ColorTextButton(const QString& title, QWidget* parent = nullptr);
    ~ColorTextButton() override;

    ColorButtonCell* cell() const { return m_cell.get(); }
    // Installs a cell (kinds of ColorButtonCell); a null cell is ignored.
    void setCell(std::unique_ptr<ColorButtonCell> cell);

    QString title() const;
    virtual void setTitle(const QString& title);
    void setStringValue(const QString& title) { setTitle(title); }
    QString alternateTitle() const;
    void setAlternateTitle(const QString& title);
    // The icon drawn left of the title.
    QImage image() const;
    void setImage(const QImage& icon);

    // The mouse state of the cell.
    int state() const;

    void setNormalColor(const QColor& c);
    void setHoverColor(const QColor& c);
    void setPushColor(const QColor& c);     // no redraw
    void setDisableColor(const QColor& c);  // no redraw
    void setUnderline(bool underline);
    void setNormalBackgroundColor(const QColor& c);
    void setHoverBackgroundColor(const QColor& c);
    void setDisableBackgroundColor(const QColor& c);
    void setPushBackgroundColor(const QColor& c);
    void setNormalBorderColor(const QColor& c);
    void setHoverBorderColor(const QColor& c);
    void setDisableBorderColor(const QColor& c);
    void setPushBorderColor(const QColor& c);
    void setNormalImageName(const QString& name);
    void setHoverImageName(const QString& name);
    void setSelectImageName(const QString& name);
    void setDisableImageName(const QString& name);
    // The background image with two rectangles the cell keeps.
    void setImage(const QImage& image, const QRectF& normalRect, const QRectF& hoverRect);

    // The highlight: the cell's selected look.
    bool heightLight() const { return m_heightLight; }
    void setHeightLight(bool highlight);
    // The selected look without touching heightLight().
    void setSelected(bool selected);

    float innerSpace() const { return m_innerSpace; }
    void setInnerSpace(float space);
    void setTextLeftPadding(double x);
    void setThreePartImage(const QRectF& startCap, const QRectF& centerFill, const QRectF& endCap);
    void resizableImageWithCapInsets(const EdgeInsets& insets);  // no redraw

    bool useHandStyle() const { return m_useHandStyle; }
    void setUseHandStyle(bool use) { m_useHandStyle = use; }
    bool mouseMoveAndEixtNotificationEnabled() const { return m_notify.load(); }
    void setMouseMoveAndEixtNotificationEnabled(bool enabled) { m_notify.store(enabled); }
    void setEnableMoveAndExitNotifaction(bool enabled) { m_notify.store(enabled); }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The action: sent on the press of an enabled button.
    void clicked();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

    // The release point lies within the button's bounds.
    bool containsPoint(const QPointF& p) const;

private:
    void init(const QString& title);

    std::unique_ptr<ColorButtonCell> m_cell;
    bool m_useHandStyle = true;
    bool m_heightLight = false;
    float m_innerSpace = 0;
    std::atomic<bool> m_notify{false};
};

// A selector button over a stretchable three-part background (a 66 x 20
// source image: 10-point caps and a 46-point middle); its width follows its title.
class ContentSelectButton : public ColorTextButton {
    Q_OBJECT
public:
    explicit ContentSelectButton(QWidget* parent = nullptr);

    // Sets the title, then the width becomes the title's width + 18.
    void setTitle(const QString& title) override;

    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected);
    int buttonType() const { return m_buttonType; }
    void setButtonType(int type) { m_buttonType = type; }
    int categoryId() const { return m_categoryId; }
    void setCategoryId(int id) { m_categoryId = id; }
    int indexOfButton() const { return m_indexOfButton; }
    void setIndexOfButton(int index) { m_indexOfButton = index; }

private:
    bool m_isSelected = false;
    int m_buttonType = 0;
    int m_categoryId = 0;
    int m_indexOfButton = 0;
};

// A colour text button that reacts to neither press nor entry.
class TipView : public ColorTextButton {
    Q_OBJECT
public:
    using ColorTextButton::ColorTextButton;

protected:
    void enterEvent(QEnterEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

// A colour text button that underlines its title while the mouse is over it.
class HoverUnderlineButton : public ColorTextButton {
    Q_OBJECT
public:
    using ColorTextButton::ColorTextButton;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

// A plain push button whose every click toggles it on or off.
class PlayButton : public QPushButton {
    Q_OBJECT
public:
    explicit PlayButton(QWidget* parent = nullptr);
};
