#pragma once

#include <QOpenGLWidget>

#include <functional>

struct mpv_handle;
struct mpv_render_context;
struct MpvApi;

// The surface a player instance draws its picture on, through libmpv's
// render API into this widget's OpenGL framebuffer. A player binds it with
// `KrelPlayer::SetWindow()`; without a display (offscreen) nothing is
// rendered and the player runs without video output.
//
// The application must set Qt::AA_ShareOpenGLContexts before creating its
// application object, as web views share the process.
class KrelPlayerView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit KrelPlayerView(QWidget* parent = nullptr);
    ~KrelPlayerView() override;

    // 0 software decoding, 2 hardware decoding; told before the player
    // instance is started.
    void prepareWithCodecType(int codecType);
    int codecType() const { return m_codecType; }

    // True while a player's picture can be drawn here.
    bool isRendering() const { return m_render != nullptr; }

    // True when the windows are on an X11 or Wayland display that the render
    // context can hand to hardware decoding; without one, software decoding.
    static bool hasNativeDisplay();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    friend class KrelEngine;

    // Called by the player on the GUI thread. `onRenderChanged` learns
    // whether the render context exists, each time that changes.
    void attachPlayer(const MpvApi* api, mpv_handle* handle, std::function<void(bool)> onRenderChanged);
    void detachPlayer(mpv_handle* handle);

    void createRenderContext();
    void freeRenderContext();
    void onRenderUpdate();
    void onContextAboutToBeDestroyed();
    static void renderUpdateCallback(void* view);

    int m_codecType = 0;
    const MpvApi* m_api = nullptr;
    mpv_handle* m_handle = nullptr;
    mpv_render_context* m_render = nullptr;
    std::function<void(bool)> m_onRenderChanged;
};
