#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class ThemeManager;

// The splash's window: a frameless, see-through panel; only its content (a
// picture, or the application's name when there is none) is drawn.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

    void awakeFromNib();
    // A fully transparent background colour, so that only the content shows.
    static QColor background();

    void setPicture(const QImage& picture);
    void setTextColor(const QColor& color);

    // Draws the content into an image on a worker, for the first paint to
    // show. The launch asks for it before the web engine starts, whose start
    // leaves the GUI thread waiting; the text's fonts and the shadow's fills
    // would otherwise take the GUI thread while the main page loads.
    void prepareContent();
    // A drawing was asked for and no paint has used it yet.
    bool hasPreparedContent() const { return m_prepared != nullptr; }

    // The content in the given bounds: a picture, or the name on a card with
    // its shadow. Safe on any thread when painting into an image.
    static void paintContent(QPainter& painter, const QRectF& bounds, const QImage& picture, const QColor& textColor);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    struct Prepared;

    QImage m_picture;
    QColor m_textColor = QColor(216, 216, 216);
    std::shared_ptr<Prepared> m_prepared;  // being drawn
    QImage m_content;                      // drawn, for every paint after

};

// Shows the splash while the main page loads. The application delegate shows
// it at launch (unless a file was opened) and closes it on the first
// "JS_LOAD_COMPLETE". When the page has not loaded within the time-out, the
// splash closes itself and asks for the main window (mainWindowRequested), so
// a page that never loads does not leave the user with a splash only.
class SplashController : public QObject {
    Q_OBJECT
public:
    // Starts a one-shot timer: calls `fire` after `ms` milliseconds. Tests
    // replace it to fire the time-out at will.
    using TimerStarter = std::function<void(int ms, std::function<void()> fire)>;
    static constexpr int kDefaultTimeoutMs = 15000;

    explicit SplashController(QObject* parent = nullptr);
    ~SplashController() override;

    SplashWindow* window();
    // Shows the splash and starts the time-out.
    void showWindow();
    // The window controller's ordinary close; the time-out then does nothing.
    void close();
    bool isClosed() const { return m_closed; }

    // Posts "JS_LOAD_FAIL" when the main page has not reported that it loaded.
    void checkJSLoadComplete();

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    void setTimerStarter(TimerStarter starter) { m_timerStarter = std::move(starter); }

    // Picture and colours of the current theme.
    void applyTheme(ThemeManager& theme);

Q_SIGNALS:
    // The main page did not load in time: the main window should be shown.
    void mainWindowRequested();

private:
    void onTimeout(quint64 generation);

    QPointer<SplashWindow> m_window;
    TimerStarter m_timerStarter;
    int m_timeoutMs = kDefaultTimeoutMs;
    quint64 m_generation = 0;
    bool m_closed = false;
};
