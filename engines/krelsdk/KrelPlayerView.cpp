#include "engines/krelsdk/KrelPlayerView.h"

#include "engines/krelsdk/KrelLog.h"
#include "engines/krelsdk/MpvLibrary.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <qguiapplication_platform.h>

namespace {

// The window system's display, as the render context hands it to hardware
// decoding: {MPV_RENDER_PARAM_X11_DISPLAY or _WL_DISPLAY, the display}, or
// {MPV_RENDER_PARAM_INVALID, null} without one.
std::pair<mpv_render_param_type, void*> nativeDisplay() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        return {MPV_RENDER_PARAM_INVALID, nullptr};
    }
#if QT_CONFIG(xcb)
    if (const auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) {
            return {MPV_RENDER_PARAM_X11_DISPLAY, display};
        }
    }
#endif
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0) && QT_CONFIG(wayland)
    if (const auto* wayland = app->nativeInterface<QNativeInterface::QWaylandApplication>()) {
        if (wl_display* display = wayland->display()) {
            return {MPV_RENDER_PARAM_WL_DISPLAY, display};
        }
    }
#endif
    return {MPV_RENDER_PARAM_INVALID, nullptr};
}

void* getProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(QByteArray(name))) : nullptr;
}

} // namespace

KrelPlayerView::KrelPlayerView(QWidget* parent) : QOpenGLWidget(parent) {
    // mpv asks to be told once a rendered frame has reached the screen.
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (m_render) {
            m_api->render_context_report_swap(m_render);
        }
    });
}

bool KrelPlayerView::hasNativeDisplay() {
    return nativeDisplay().second != nullptr;
}

KrelPlayerView::~KrelPlayerView() {
    // The base class destroys the context later, when this part is gone already.
    if (context()) {
        disconnect(context(), nullptr, this, nullptr);
    }
    if (m_render) {
        makeCurrent();
        freeRenderContext();
        doneCurrent();
    }
}

void KrelPlayerView::prepareWithCodecType(int codecType) {
    m_codecType = codecType;
}

void KrelPlayerView::attachPlayer(const MpvApi* api, mpv_handle* handle, std::function<void(bool)> onRenderChanged) {
    if (m_handle == handle) {
        m_onRenderChanged = std::move(onRenderChanged);
        return;
    }
    if (m_handle) {
        detachPlayer(m_handle);
    }
    m_api = api;
    m_handle = handle;
    m_onRenderChanged = std::move(onRenderChanged);
    // Before the widget has a context, initializeGL() creates it later.
    if (context() && context()->isValid()) {
        makeCurrent();
        createRenderContext();
        doneCurrent();
    }
}

void KrelPlayerView::detachPlayer(mpv_handle* handle) {
    if (!handle || m_handle != handle) {
        return;
    }
    if (m_render) {
        makeCurrent();
        freeRenderContext();
        doneCurrent();
    }
    m_handle = nullptr;
    m_onRenderChanged = nullptr;
    update();
}

void KrelPlayerView::initializeGL() {
    // A new top-level window gives the widget a new context: the render
    // context goes with the old one and is made again here.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &KrelPlayerView::onContextAboutToBeDestroyed,
            Qt::UniqueConnection);
    createRenderContext();
}

void KrelPlayerView::onContextAboutToBeDestroyed() {
    makeCurrent();
    freeRenderContext();
    doneCurrent();
}

void KrelPlayerView::createRenderContext() {
    if (!m_handle || m_render) {
        return;
    }
    mpv_opengl_init_params glParams{&getProcAddress, nullptr};
    // Hardware decoding reaches the picture through the display the windows use.
    const auto [displayType, display] = nativeDisplay();
    // MPV_RENDER_PARAM_ADVANCED_CONTROL stays unset: the update callback only schedules a repaint.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glParams},
        {displayType, display},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int rc = m_api->render_context_create(&m_render, m_handle, params);
    if (rc < 0) {
        m_render = nullptr;
        KrelLog::warning(QStringLiteral("view: no render context: %1").arg(QString::fromUtf8(m_api->error_string(rc))));
        return;
    }
    m_api->render_context_set_update_callback(m_render, &KrelPlayerView::renderUpdateCallback, this);
    if (m_onRenderChanged) {
        m_onRenderChanged(true);
    }
}

void KrelPlayerView::freeRenderContext() {
    if (!m_render) {
        return;
    }
    // The player lets go of the context first; after the free mpv calls the
    // update callback no more.
    if (m_onRenderChanged) {
        m_onRenderChanged(false);
    }
    // A frame mpv still waits to see drawn holds its video output up to
    // 200 ms before the free can end it: take it as drawn.
    int skip = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    m_api->render_context_render(m_render, params);
    m_api->render_context_free(m_render);
    m_render = nullptr;
}

void KrelPlayerView::paintGL() {
    if (!m_render) {
        QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
        QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio), 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    m_api->render_context_render(m_render, params);
}

void KrelPlayerView::renderUpdateCallback(void* view) {
    // Any mpv thread: the drawing belongs to the GUI thread.
    QMetaObject::invokeMethod(static_cast<KrelPlayerView*>(view), &KrelPlayerView::onRenderUpdate, Qt::QueuedConnection);
}

void KrelPlayerView::onRenderUpdate() {
    if (!m_render) {
        return;
    }
    if (isVisible() && !window()->isMinimized()) {
        update();
        return;
    }
    // Qt skips painting a hidden widget, and mpv would then wait for frames
    // that never get drawn; draw them anyway.
    if (context() && context()->isValid()) {
        makeCurrent();
        paintGL();
        context()->swapBuffers(context()->surface());
        m_api->render_context_report_swap(m_render);
        doneCurrent();
    }
}
