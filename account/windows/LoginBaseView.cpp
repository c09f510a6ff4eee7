/*
 * Gives a pane its background and its two corner buttons, and passes their clicks to an optional
 * delegate together with the pane's top-level window. The buttons get their positions on each
 * resize, so the constructor only sizes them. Subclasses that override resizeEvent() need to call
 * this one to keep the buttons in place.
 */
#include "account/windows/LoginBaseView.h"

#include <QPaintEvent>
#include <QPainter>

LoginBaseView::LoginBaseView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_closeBtn = new ColorTextButton(this);
    m_closeBtn->resize(16, 16);
    m_closeBtn->setTitle(QString());
    m_closeBtn->setNormalImageName(QStringLiteral("close"));
    m_closeBtn->setHoverImageName(QStringLiteral("close_h"));
    m_closeBtn->setSelectImageName(QStringLiteral("close_c"));
    connect(m_closeBtn, &ColorTextButton::clicked, this, &LoginBaseView::closeBtnClicked);
    m_switchBtn = new ColorTextButton(this);
    m_switchBtn->resize(18, 18);
    m_switchBtn->setTitle(QString());
    setSwitchButtonNormalImage(QStringLiteral("qqSwitchNormal"), QStringLiteral("qqSwitchHover"));
    connect(m_switchBtn, &ColorTextButton::clicked, this, &LoginBaseView::switchBtnClicked);
    m_switchBtn->hide();
}

void LoginBaseView::setBackgroundColor(const QColor& color) {
    m_backgroundColor = color;
    update();
}

void LoginBaseView::setBackgroundImage(const QImage& image) {
    m_backgroundImage = image;
    update();
}

void LoginBaseView::setSwitchButtonHidden(bool hidden) { m_switchBtn->setHidden(hidden); }

void LoginBaseView::setSwitchButtonNormalImage(const QString& normal, const QString& hover) {
    m_switchBtn->setNormalImageName(normal);
    m_switchBtn->setHoverImageName(hover);
    m_switchBtn->setSelectImageName(hover);
    m_switchBtn->update();
}

void LoginBaseView::setCloseButtonNormalImage(const QString& normal, const QString& hover) {
    m_closeBtn->setNormalImageName(normal);
    m_closeBtn->setHoverImageName(hover);
    m_closeBtn->update();
}

void LoginBaseView::placeButtons(int side, int top) {
    m_closeBtn->move(side, top);
    // Mirrors the close button's margin on the right: in a pane 400 wide with side 24, the 18 wide
    // button goes to x = 400 - 24 - 18 = 358.
    m_switchBtn->move(width() - side - m_switchBtn->width(), top);
    // Raising keeps the buttons above sibling widgets that were created after them and would
    // otherwise cover them.
    m_closeBtn->raise();
    m_switchBtn->raise();
}

void LoginBaseView::restButtonPositon() {
    // The flag makes later resizes keep the 10 point margins; without it the next resizeEvent()
    // would go back to 24 and 16.
    m_narrow = true;
    placeButtons(10, 10);
}

void LoginBaseView::resizeEvent(QResizeEvent*) {
    if (m_narrow) placeButtons(10, 10);
    else placeButtons(24, 16);
}

void LoginBaseView::closeBtnClicked() {
    if (m_delegate) m_delegate->onCloseButtonClicked(window());
}

void LoginBaseView::switchBtnClicked() {
    if (m_delegate) m_delegate->onTransimiteButtonClicked(window());
}

void LoginBaseView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // The picture wins over the colour and is stretched to the whole pane. With neither set
    // nothing is painted, and the translucent background leaves the pane see-through.
    if (!m_backgroundImage.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_backgroundImage);
    } else if (m_backgroundColor.isValid()) {
        p.fillRect(e->rect(), m_backgroundColor);
    }
}
