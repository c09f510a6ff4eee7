/*
 * Provides the frame and the modal life of the dialogs. showWindow centres the window and blocks
 * in ModalRun::exec until closeWindow stops the run, and the code given there becomes the answer.
 * The bar's close button reaches closeWindow through the delegate, and a close by the window
 * manager gets there through the callback given to exec. The title bar lives inside the rounded
 * content view, so it has to be moved along and raised whenever that content changes. Positions
 * are worked out bottom-up and converted with the height of the parent the widget lies in.
 * SettingWindow uses the same kind of run without a bar.
 */
#include "ui/ModalWindow.h"

#include "ui/AlertPanelAnimation.h"
#include "ui/CustomButton.h"
#include "foundation/Extensions.h"
#include "ui/Geometry.h"
#include "ui/KView.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowShadow.h"

#include <QApplication>
#include <QChildEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

// --- ModalTitleBar ------------------------------------------------------------------

ModalTitleBar::ModalTitleBar(const QRect& frame, float titleSize, PlayerTitlebarProtocol* delegate,
                             QWidget* parent)
    : TitleBar(frame, titleSize, delegate, parent, DeferredConstruction{}) {
    // Virtual calls made while the TitleBar part is being built would not reach this class, so
    // construction is finished here, once the members below it are initialised.
    completeConstruction();
}

void ModalTitleBar::prepareButtons() {
    auto* button = new ImageButton(this);
    button->setNormalImageName(QStringLiteral("close"));
    button->setHotImageName(QStringLiteral("close_h"));
    button->setSelectImageName(QStringLiteral("close_c"));
    // The delegate is looked up at each click, so a bar without one simply ignores the click.
    connect(button, &ImageButton::clicked, this, [this, button] {
        if (PlayerTitlebarProtocol* d = delegate()) d->onCloseButtonClicked(button);
    });
    m_buttonClose = button;
    placeCloseButton(true);
}

void ModalTitleBar::placeCloseButton(bool madeNow) {
    if (!m_buttonClose) return;
    const int s = m_bWindowShadowBk ? 1 : 0;
    // A button just made has no meaningful size yet and gets 16 x 16; later calls keep its size,
    // such as one set by setTitleBarCloseBtnNormalImage.
    const QSizeF size = madeNow ? QSizeF(16, 16) : QSizeF(m_buttonClose->size());
    const qreal x = 9 + 14 * s;
    // In a bar 36 high a 16 high button sits at (36 - 16) / 2 = 10. In shadow mode y becomes 4,
    // which is lower because y counts upwards, and x goes from 9 to 23.
    const qreal y = (height() - size.height()) * 0.5 - 6 * s;
    m_buttonClose->setGeometry(Geometry::fromBottomLeft(QRectF(QPointF(x, y), size), height()));
}

void ModalTitleBar::setTitleBarIconImage(const QString& name) {
    auto* icon = new ImageButton(this);
    icon->setNormalImageName(name);
    icon->setHotImageName(name);
    icon->setSelectImageName(name);
    icon->setGeometry(Geometry::fromBottomLeft(QRectF(20, (height() - 30) / 2.0, 25, 30), height()));
    icon->show();
    m_titleBarIcon = icon;
}

void ModalTitleBar::setTitleHeight(double) {
    placeCloseButton(false);
    update();
}

void ModalTitleBar::setTitleBarBackgroundColor(const QColor& color) {
    m_backgroundColor = color;
    update();
}

void ModalTitleBar::setTitleTextColor(const QColor& color) {
    m_textColor = color;
    update();
}

void ModalTitleBar::setTitleFontSize(double size) {
    setFontSizeValue(float(size));
    update();
}

void ModalTitleBar::setUsewindowShadowBk(bool flag) {
    m_bWindowShadowBk = flag;
    if (!flag) return;
    placeCloseButton(false);
    update();
}

QFont ModalTitleBar::titleDrawingFont() const {
    QFont font = QApplication::font();
    // Qt accepts only pixel sizes above zero, hence the lower bound of 1.
    font.setPixelSize(qMax(1, qRound(fontSize())));
    return font;
}

QPointF ModalTitleBar::titleOrigin(const QSizeF& textSize) const {
    const int s = m_bWindowShadowBk ? 1 : 0;
    const qreal h = height();
    // The centred title ignores shadow mode; only the left-aligned one shifts.
    if (m_titleAlignment == 2) return QPointF((width() - textSize.width()) / 2, (h - textSize.height()) / 2);
    // Left-aligned, also for values nothing sets.
    return QPointF(33 + 14 * s, (h - textSize.height()) * 0.5 + 1.25 - 6 * s);
}

void ModalTitleBar::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    if (!m_useOwerBackground) {
        // A valid colour wins over the image, so the image is painted only after the colour has
        // been made invalid.
        if (m_backgroundColor.isValid()) painter.fillRect(e->rect(), m_backgroundColor);
        else if (!m_backgroundImage.isNull()) painter.drawImage(QRectF(e->rect()), m_backgroundImage);
    }
    const QString title = titleText();
    if (title.isEmpty()) return;
    const QFont font = titleDrawingFont();
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(title), metrics.height());
    const QRectF bottomUp(titleOrigin(size), size);
    painter.setFont(font);
    painter.setPen(m_textColor);
    painter.drawText(Geometry::fromBottomLeftF(bottomUp, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     title);
}

// --- ModalWindow --------------------------------------------------------------------

ModalWindow::ModalWindow(const QRect& contentRect, QWidget* parent) : CustomMainWindow(contentRect, parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Above ordinary and floating windows.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // No ModalTitleBar exists yet, so this only stores the height that createAndAddTitleBar reads.
    setTitleBarHeight(36);
    setShowsResizeIndicator(false);
    // Called from a constructor, this runs ModalWindow's own version even if a derived dialog
    // overrides it.
    createAndAddTitleBar();
    setFrameCornerRadius(5);
    setHasShadow(true);
    m_animation = new AlertPanelAnimation(this);
    // Comes after the bar is made, because it also moves the bar into the rounded view.
    prepareContentView();
}

ModalWindow::~ModalWindow() = default;

// Null when there is no bar or it is of another class, which is why callers check the result.
ModalTitleBar* ModalWindow::modalTitleBar() const { return qobject_cast<ModalTitleBar*>(titleBar()); }

void ModalWindow::awakeFromNib() {
    prepareContentView();
    CustomMainWindow::awakeFromNib();
}

void ModalWindow::createAndAddTitleBar() {
    if (TitleBar* old = titleBar()) {
        old->setParent(nullptr);
        // Deletion waits for the event loop, so a bar being replaced from one of its own handlers
        // is not destroyed under that handler.
        old->deleteLater();
    }
    QWidget* content = contentView() ? contentView() : this;
    const QSize size = frameSize();
    const QRect frame = Geometry::fromBottomLeft(
        QRectF(0, size.height() - m_titleBarHeight, size.width(), m_titleBarHeight), content->height());
    auto* bar = new ModalTitleBar(frame, 14, this, content);
    bar->setTitleAlignment(1);
    bar->setUseOwerBackground(true);
    setTitleBar(bar);
    bar->show();
    bar->raise();
    content->installEventFilter(this);
}

// A view filling the window, added after the bar, would cover its close button.
bool ModalWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ChildAdded) {
        TitleBar* bar = titleBar();
        QObject* child = static_cast<QChildEvent*>(e)->child();
        // The filter stays installed on earlier parents, so only the bar's present parent counts.
        // The child may still be under construction at this point, so nothing beyond its address
        // and isWidgetType() is used.
        if (bar && watched == bar->parentWidget() && child != bar && child->isWidgetType()) bar->raise();
    }
    return CustomMainWindow::eventFilter(watched, e);
}

void ModalWindow::keepTitleBarOnTop() {
    if (TitleBar* bar = titleBar()) bar->raise();
}

void ModalWindow::prepareContentView() {
    QWidget* old = contentView();
    // Makes a second call harmless: content that is already a KView is not wrapped again. A null
    // content passes this test and gets an empty wrapper.
    if (qobject_cast<KView*>(old)) return;
    auto* wrapper = new KView();
    wrapper->setCornerRadius(5);
    wrapper->setBackgroundColor(QColor::fromRgbF(248 / 255.0, 248 / 255.0, 248 / 255.0, 1));
    setContentView(wrapper);
    if (old) {
        wrapper->addSubview(old);
        old->setGeometry(wrapper->rect());
        m_wrappedContent = old;
    }
    // The bar goes on top of the rounded content, where views added to the
    // content later are made: under them its close button takes no click.
    if (TitleBar* bar = titleBar(); bar && bar->parentWidget() != wrapper) {
        QWidget* host = bar->parentWidget();
        // Where it was, in the window both lie in.
        const QRect frame(host ? wrapper->mapFromGlobal(host->mapToGlobal(QPoint(0, 0))) + bar->pos() : bar->pos(), bar->size());
        // setParent hides the bar and moves it to the new parent's origin, so the frame is
        // computed before it and geometry and visibility are restored after it.
        bar->setParent(wrapper);
        bar->setGeometry(frame);
        bar->show();
        bar->raise();
        wrapper->installEventFilter(this);
    }
}

void ModalWindow::resizeEvent(QResizeEvent* e) {
    CustomMainWindow::resizeEvent(e);
    // The wrapped content follows the rounded view's size.
    if (m_wrappedContent && contentView()) m_wrappedContent->setGeometry(contentView()->rect());
}

void ModalWindow::windowDidResize() {
    TitleBar* bar = titleBar();
    if (!bar) return;
    // The bar's coordinates belong to its parent, which may be the content or an attached view, so
    // that height is used for the conversion.
    QWidget* host = bar->parentWidget() ? bar->parentWidget() : this;
    const QSize size = frameSize();
    bar->setGeometry(Geometry::fromBottomLeft(
        QRectF(0, size.height() - m_titleBarHeight, size.width(), m_titleBarHeight), host->height()));
}

void ModalWindow::showEvent(QShowEvent* e) {
    CustomMainWindow::showEvent(e);
    keepTitleBarOnTop();
    // Runs at each show, and exec shows the window anew, so every modal run under a compositor
    // starts the animation; closeWindow stops it.
    if (WindowShadow::isCompositingActive()) m_animation->start();
}

void ModalWindow::centerOnOwner() {
    // The frame is centred; the shadow's margin lies around it.
    WindowPlacement::centreOn(this, m_owner ? m_owner.data() : WindowPlacement::ownerFor(this), frameRect());
}

qint64 ModalWindow::showWindow() {
    // Placed before exec shows the window, so it does not appear elsewhere and jump.
    centerOnOwner();
    // Returns 0 at once if a run is already in progress, and also when the window is destroyed
    // during the run; in that case the caller must not touch the window afterwards.
    return m_run.exec(this, [this] { closeWindow(kStopResponse); });
}

void ModalWindow::closeWindow(qint64 code) {
    m_animation->stop();
    // Only asks the loop to exit: exec returns after this method is done. The first code wins, so
    // a later call cannot change the answer. Stopping before hide() means the close watcher finds
    // the run already ended and leaves the code alone.
    m_run.stop(int(code));
    hide();
}

void ModalWindow::onCloseButtonClicked(QWidget*) { closeWindow(kStopResponse); }

void ModalWindow::setTitle(const QString& title, int alignment) {
    CustomMainWindow::setTitle(title);
    setTitleAlignment(alignment);
}

void ModalWindow::setTitleAlignment(int alignment) {
    if (ModalTitleBar* bar = modalTitleBar()) {
        bar->setTitleAlignment(alignment);
        bar->update();
    }
}

void ModalWindow::setTitleTextColor(const QColor& color) {
    if (ModalTitleBar* bar = modalTitleBar()) bar->setTitleTextColor(color);
}

void ModalWindow::setTitleBarBackgroundColor(const QColor& color) {
    if (ModalTitleBar* bar = modalTitleBar()) bar->setTitleBarBackgroundColor(color);
}

void ModalWindow::setTitleFontSize(double size) {
    if (ModalTitleBar* bar = modalTitleBar()) bar->setTitleFontSize(size);
}

void ModalWindow::setTitleBarIcon(const QString& imageName) {
    if (ModalTitleBar* bar = modalTitleBar()) bar->setTitleBarIconImage(imageName);
}

void ModalWindow::setTitleBarBackgroundImage(const QString& imageName) {
    ModalTitleBar* bar = modalTitleBar();
    if (!bar) return;
    // paintEvent prefers a valid colour, so it is cleared to let the image through. Neither is
    // painted while useOwerBackground is on, as createAndAddTitleBar sets it.
    bar->setBackgroundColor(QColor());
    bar->setBackgroundImage(loadImage(imageName));
    bar->update();
}

void ModalWindow::setTitleBarCloseBtnNormalImage(const QString& normal, const QString& hover, const QString& push,
                                                 const QRect& rect) {
    ModalTitleBar* bar = modalTitleBar();
    if (!bar || !bar->buttonClose()) return;
    ImageButton* button = bar->buttonClose();
    // A later setTitleBarHeight keeps this size but puts the button back at the standard position.
    button->setGeometry(rect);
    button->setNormalImageName(normal);
    button->setHotImageName(hover);
    button->setSelectImageName(push);
    button->update();
}

void ModalWindow::setTitleBarHeight(double h) {
    m_titleBarHeight = h;
    ModalTitleBar* bar = modalTitleBar();
    if (!bar) return;
    QWidget* host = bar->parentWidget() ? bar->parentWidget() : this;
    const QSize size = frameSize();
    bar->setGeometry(Geometry::fromBottomLeft(QRectF(0, size.height() - h, size.width(), h), host->height()));
    // Comes after setGeometry because the close button is centred by the bar's new height: at 48,
    // a 16 high button moves from 10 to 16.
    bar->setTitleHeight(h);
}

void ModalWindow::setAttachView(QWidget* view) {
    if (!view) return;
    QWidget* content = contentView() ? contentView() : this;
    view->setGeometry(0, 0, content->width(), content->height());
    if (TitleBar* bar = titleBar()) {
        // The view is about to be raised over the content and would cover the bar, so the bar
        // moves into it first. The filter then keeps the bar above children added to the view.
        bar->setParent(view);
        bar->show();
        bar->raise();
        view->installEventFilter(this);
    }
    // Reparenting hides the view, so it is shown again below; its size is kept.
    view->setParent(content);
    view->show();
    view->raise();
}

void ModalWindow::setUsewindowShadowBk(bool flag) {
    // False changes nothing, so shadow mode cannot be switched off here.
    if (!flag) return;
    // The owner's picture brings its own shadow.
    setHasShadow(false);
    setAttribute(Qt::WA_TranslucentBackground);
    if (ModalTitleBar* bar = modalTitleBar()) bar->setUsewindowShadowBk(true);
    if (auto* content = qobject_cast<KView*>(contentView())) {
        // An invalid colour stands for no fill, so the owner's picture shows through.
        content->setBackgroundColor(QColor());
        content->update();
    }
}

// --- SettingWindow ------------------------------------------------------------------

SettingWindow::SettingWindow(const QRect& contentRect, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Only the size is taken from the rectangle; the position comes from center() when the window
    // is shown.
    if (!contentRect.isEmpty()) resize(contentRect.size());
}

void SettingWindow::centerIn(const QRect& screenFrame) {
    // The same arithmetic holds bottom-up and top-down: the middles meet.
    const QRectF bottomUp(screenFrame.x() + screenFrame.width() / 2.0 - width() / 2.0,
                          screenFrame.y() + screenFrame.height() / 2.0 - height() / 2.0, width(), height());
    // A 600 x 400 window on a 1920 x 1080 screen at the origin lands at (660, 340). Halves are
    // rounded to whole pixels.
    move(bottomUp.topLeft().toPoint());
}

void SettingWindow::center() {
    // Without a screen the window stays where it is. geometry() covers the whole screen, panels
    // included.
    if (QScreen* screen = QGuiApplication::primaryScreen()) centerIn(screen->geometry());
}

qint64 SettingWindow::showWindow() {
    center();
    // No close callback is given, so a close by the window manager ends this run with 0.
    return m_run.exec(this);
}

void SettingWindow::stopModal(qint64 code) {
    // Does nothing when no run is in progress, but the window is hidden either way.
    m_run.stop(int(code));
    hide();
}
