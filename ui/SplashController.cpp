/*
 * Shows a splash, and closes it by a time-out if the main page has not loaded. applyTheme stores
 * the picture and text colour in the window, then has a worker draw them into an image; paintEvent
 * adopts that image once it is ready and draws for itself until then. showWindow and close each
 * step m_generation, so a timer started for an earlier showing finds a different number and does
 * nothing.
 */
#include "ui/SplashController.h"

#include "foundation/AppGlobals.h"
#include "ui/DialogTheme.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "ui/UiLog.h"
#include "ui/WindowShadow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include <mutex>

namespace {
constexpr int kSplashWidth = 420;
constexpr int kSplashHeight = 260;
}

SplashWindow::SplashWindow(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("SplashWindow"));
    resize(kSplashWidth, kSplashHeight);
}

void SplashWindow::awakeFromNib() {
    setWindowOpacity(1.0);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    QPalette p = palette();
    p.setColor(QPalette::Window, background());
    setPalette(p);
}

QColor SplashWindow::background() { return QColor(0, 0, 0, 0); }

// One drawing of the content, made by a worker for the first paint.
struct SplashWindow::Prepared {
    std::mutex mutex;
    bool ready = false;
    QImage image;

    // Null until the worker is done: the paint then draws for itself rather
    // than wait on a busy pool.
    QImage take() {
        std::lock_guard<std::mutex> lock(mutex);
        return ready ? image : QImage();
    }
};

void SplashWindow::setPicture(const QImage& picture) {
    m_picture = picture;
    // The worker holds its own reference, so this one can be dropped while it draws; its outdated
    // image is then never read.
    m_prepared.reset();
    m_content = QImage();
    update();
}

void SplashWindow::setTextColor(const QColor& color) {
    m_textColor = color;
    m_prepared.reset();
    m_content = QImage();
    update();
}

void SplashWindow::prepareContent() {
    auto prepared = std::make_shared<Prepared>();
    m_prepared = prepared;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QSize size = this->size();
    // Everything is captured by value, so the worker never touches the widget, which may change or
    // be deleted meanwhile.
    dispatchGlobal([prepared, ratio, size, picture = m_picture, textColor = m_textColor] {
        // Device pixels: 420 x 260 at ratio 2 makes an 840 x 520 image, on which painting still
        // uses 420 x 260 units.
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paintContent(painter, QRectF(QPointF(0, 0), QSizeF(size)), picture, textColor);
        }
        // Locked only once the drawing is done, so take() never makes the GUI thread wait for it.
        std::lock_guard<std::mutex> lock(prepared->mutex);
        prepared->image = std::move(image);
        prepared->ready = true;
    });
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_prepared) {
        QImage image = m_prepared->take();
        if (!image.isNull()) {
            m_content = std::move(image);
            m_prepared.reset();
        }
    }
    // An image made for another size or pixel ratio is passed over and the content drawn directly.
    if (!m_content.isNull() && m_content.size() == size() * devicePixelRatioF()) {
        painter.drawImage(QPointF(0, 0), m_content);
        return;
    }
    painter.fillRect(rect(), background());
    // The fill above replaced the old pixels, alpha included; from here on smoothed edges and text
    // must blend with what lies under them.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintContent(painter, QRectF(rect()), m_picture, m_textColor);
}

void SplashWindow::paintContent(QPainter& painter, const QRectF& bounds, const QImage& picture,
                                const QColor& textColor) {
    painter.setRenderHint(QPainter::Antialiasing);
    if (!picture.isNull()) {
        painter.drawImage(bounds, picture);
        return;
    }
    // No picture: a rounded dark card with the name, inset for the shadow.
    const QRectF card = bounds.adjusted(8, 8, -8, -8);
    WindowShadow::paint(painter, card, 10, QMargins(8, 6, 8, 10));
    QPainterPath path;
    path.addRoundedRect(card, 10, 10);
    painter.fillPath(path, QColor(34, 34, 34));
    QFont font = painter.font();
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(card, Qt::AlignCenter, QStringLiteral("沃澜星"));
}

SplashController::SplashController(QObject* parent) : QObject(parent) {}

SplashController::~SplashController() {
    // The window has no parent, so it is deleted here unless it is already gone.
    if (m_window) delete m_window.data();
}

SplashWindow* SplashController::window() {
    if (!m_window) {
        m_window = new SplashWindow();
        m_window->awakeFromNib();
    }
    return m_window;
}

void SplashController::showWindow() {
    SplashWindow* w = window();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    m_closed = false;
    w->show();
    // The first show takes 1, close makes it 2, the next show 3: the first timer still carries 1
    // and is ignored.
    const quint64 generation = ++m_generation;
    // A replaced timer starter is given no context object, so the callback itself checks that the
    // controller still exists.
    QPointer<SplashController> self = this;
    auto fire = [self, generation] {
        if (self) self->onTimeout(generation);
    };
    if (m_timerStarter) m_timerStarter(m_timeoutMs, fire);
    else QTimer::singleShot(m_timeoutMs, this, fire);
}

void SplashController::close() {
    m_closed = true;
    ++m_generation;  // a pending time-out no longer applies
    if (m_window) m_window->close();
}

void SplashController::checkJSLoadComplete() {
    if (!isMainPageLoaded) NotificationCenter::defaultCenter().post(QStringLiteral("JS_LOAD_FAIL"), this);
}

void SplashController::onTimeout(quint64 generation) {
    if (generation != m_generation || m_closed || isMainPageLoaded) return;
    qCWarning(lcUi) << "main page not loaded after" << m_timeoutMs << "ms; closing the splash";
    checkJSLoadComplete();
    // Closed before the signal, so the splash is gone when a receiver shows the main window.
    close();
    Q_EMIT mainWindowRequested();
}

void SplashController::applyTheme(ThemeManager& theme) {
    SplashWindow* w = window();
    // A theme without this picture leaves the one set earlier in place.
    if (theme.imageStyles().contains(QStringLiteral("SplashImage"))) {
        w->setPicture(theme.imageForKey(QStringLiteral("SplashImage")));
    }
    w->setTextColor(DialogTheme::color(theme, QStringLiteral("SplashText"), QColor(216, 216, 216)));
    // Last, because both setters discard a drawing asked for before them.
    w->prepareContent();
}
