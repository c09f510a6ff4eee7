#pragma once

#include "ui/ColorTextButton.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

// What the panes tell their owner; both optional. The argument is the
// pane's window.
class LoginBaseViewDelegate {
public:
    virtual ~LoginBaseViewDelegate() = default;
    virtual void onCloseButtonClicked(QWidget* window) {}
    virtual void onTransimiteButtonClicked(QWidget* window) {}
};

// A pane of the account windows: a close button in the top-left corner, a
// flip button in the top-right corner (hidden unless the pane shows it) and
// a background picture, or else a background colour.
class LoginBaseView : public QWidget {
    Q_OBJECT
public:
    explicit LoginBaseView(QWidget* parent = nullptr);

    LoginBaseViewDelegate* loginBaseViewDelegate() const { return m_delegate; }
    void setLoginBaseViewDelegate(LoginBaseViewDelegate* delegate) { m_delegate = delegate; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    QImage backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const QImage& image);

    ColorTextButton* closeBtn() const { return m_closeBtn; }
    ColorTextButton* switchBtn() const { return m_switchBtn; }
    void setSwitchButtonHidden(bool hidden);
    void setSwitchButtonNormalImage(const QString& normal, const QString& hover);
    void setCloseButtonNormalImage(const QString& normal, const QString& hover);
    // The buttons 10 points from the edges instead of 24 and 16.
    void restButtonPositon();

    void closeBtnClicked();
    void switchBtnClicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeButtons(int side, int top);

    LoginBaseViewDelegate* m_delegate = nullptr;
    QColor m_backgroundColor;
    QImage m_backgroundImage;
    QPointer<ColorTextButton> m_closeBtn, m_switchBtn;
    bool m_narrow = false;
};
