#pragma once

#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>

class ForwardAndBackButton;
class WatchFocus;

// The progress slider of the player window: played, buffered and remaining
// time, the opening and ending points and the highlight points. It never
// seeks: it moves currentValue and posts what the pointer does
// ("PLAY_SLIDER_MOUSEENTERED", "_MOUSEMOVED", "_MOUSEEXIT", "_MOUSEDOWN",
// "_DRAGGED", "_MOUSEUP", with the slider as object; "POINT" is the pointer
// in the slider's coordinates with the origin at the bottom left, as text
// "{x, y}", "FLOATVALUE" milliseconds). Compact (16 high, 3-point marks, no
// buttons) until the pointer comes; only reset() compacts it again.
class PlaySlider : public QWidget {
    Q_OBJECT
public:
    explicit PlaySlider(QWidget* parent = nullptr);
    ~PlaySlider() override;

    double currentValue() const { return m_currentValue; }
    void setCurrentValue(double v) { m_currentValue = v; }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double v) { m_maxValue = v; }
    double bufferLength() const { return m_bufferLength; }
    void setBufferLength(double v) { m_bufferLength = v; }
    // The opening and ending points, milliseconds; 0: none.
    qint64 beginTime() const { return m_beginTime; }
    void setBeginTime(qint64 ms) { m_beginTime = ms; }
    qint64 endTime() const { return m_endTime; }
    void setEndTime(qint64 ms) { m_endTime = ms; }
    bool isOnPlaying() const { return m_isOnPlaying; }
    void setIsOnPlaying(bool playing) { m_isOnPlaying = playing; }
    bool sliderMouseEntered() const { return m_entered; }
    bool sliderMouseCanDrag() const { return m_canDrag; }
    bool isDrawTimeline() const { return m_drawTimeline; }
    double timelinePosx() const { return m_timelinePosx; }
    double progress() const;

    // The highlight list ("t" seconds, "c" text); null or empty: none.
    void fillWatchFocus(const QVariantList& list);
    QList<WatchFocus*> watchFocus() const { return m_watchFocus; }
    WatchFocus* titlePoint() const { return m_titlePoint; }
    WatchFocus* trailerPoint() const { return m_trailerPoint; }
    void removeTitleTrailer();
    // The compact look: small marks, no buttons, no hover line.
    void reset();
    ForwardAndBackButton* forwardButton() const { return m_forwardBtn; }
    ForwardAndBackButton* backButton() const { return m_backBtn; }
    // The 15-second steps of the two buttons (true: forward).
    void setStepHandler(std::function<void(bool forward)> handler) { m_stepHandler = std::move(handler); }
    void step(bool forward);

    // The pointer, in the slider's own (top-left) coordinates. Entering
    // without a position comes from the movie view.
    void pointerEntered(std::optional<QPointF> position);
    void pointerMoved(const QPointF& position);
    void pointerExited();
    void pointerPressed(const QPointF& position);
    void pointerDragged(const QPointF& position);
    void pointerReleased(const QPointF& position);

    // The text of a point as "POINT" carries it.
    static QString pointText(const QPointF& bottomLeftPoint);
    static QPointF pointFromText(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void computeCanDrawTimeline(const QPointF& p);
    QVariantMap pointerInfo(const QPointF& p, double value, bool withZone) const;
    void placeButtons();
    void layoutPoints();
    QPointF bottomLeft(const QPointF& p) const { return QPointF(p.x(), height() - p.y()); }

    double m_maxValue = 0;
    double m_currentValue = 0;
    double m_bufferLength = 0;
    qint64 m_beginTime = 0;
    qint64 m_endTime = 0;
    bool m_entered = false;
    bool m_canDrag = false;
    bool m_isOnPlaying = false;
    bool m_drawTimeline = false;
    double m_timelinePosx = 0;
    int m_pointSize = 3;
    QPointer<WatchFocus> m_titlePoint, m_trailerPoint;
    QList<WatchFocus*> m_watchFocus;
    QPointer<ForwardAndBackButton> m_forwardBtn, m_backBtn;
    std::function<void(bool)> m_stepHandler;
};

// One point on the slider: a highlight or the opening or ending point.
// Entering and leaving it post "PLAY_SLIDER_MOUSEENTERED_INWATCHFOCUS" (with
// "id") and "PLAY_SLIDER_MOUSEEXITED_OFFWATCHFOCUS"; a press posts
// "PLAY_SLIDER_MOUSEDOWN" without object; the release goes on to the slider.
class WatchFocus : public QWidget {
    Q_OBJECT
public:
    explicit WatchFocus(PlaySlider* slider);

    qint64 time() const { return m_time; }  // seconds
    void setTime(qint64 seconds) { m_time = seconds; }
    QString info() const { return m_info; }
    void setInfo(const QString& info) { m_info = info; }
    int state() const { return m_state; }  // 0 compact, 1 expanded
    void setState(int state) { m_state = state; }
    bool isTitleTrailer() const { return m_isTitleTrailer; }
    void setIsTitleTrailer(bool is) { m_isTitleTrailer = is; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    PlaySlider* m_slider;
    qint64 m_time = 0;
    QString m_info;
    int m_state = 0;
    bool m_isTitleTrailer = false;
};

// The rewind and fast-forward buttons at the slider's ends: the step is
// asked for on the press; the release never reaches the slider.
class ForwardAndBackButton : public QWidget {
    Q_OBJECT
public:
    ForwardAndBackButton(bool forward, PlaySlider* slider);
    int state() const { return m_state; }  // 0 normal, 1 pointer over it, 2 pressed

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool m_forward;
    PlaySlider* m_slider;
    int m_state = 0;
};
