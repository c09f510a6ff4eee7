/*
 * Paints the progress track and turns pointer activity into a playback value and notifications.
 * Mouse events, the two movie-view notifications and releases handed on by marks end in the
 * pointer methods, which change the shared hover, drag and value state, post, and ask for a
 * repaint. paintEvent reads that state and lays out the marks as its last step, so new times or
 * mark sizes show only after a paint during playback. The value setters do not repaint by
 * themselves. Marks and buttons are child widgets that take their own presses.
 */
#include "player/overlays/PlaySlider.h"

#include "foundation/Extensions.h"
#include "platform/NotificationCenter.h"
#include "player/overlays/SliderGeometry.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

using namespace SliderGeometry;

namespace {

// The buttons are placed from the bottom edge, so they keep their distance from it when the
// slider's height changes.
constexpr int kButtonHeight = 18;
constexpr int kButtonBottom = 8;

// The expanded picture has the compact one's name plus "_h": "progressbuffer" becomes
// "progressbuffer_h".
QImage image(const char* name, bool expanded) {
    return loadImage(QString::fromLatin1(name) + (expanded ? QStringLiteral("_h") : QString()));
}

}  // namespace

PlaySlider::PlaySlider(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is held, and pointerMoved would not run
    // on a plain hover.
    setMouseTracking(true);
    // The two end marks live as long as the slider and are only shown, moved or hidden; the
    // highlight marks are rebuilt with each list.
    m_titlePoint = new WatchFocus(this);
    m_titlePoint->setIsTitleTrailer(true);
    m_titlePoint->setInfo(QStringLiteral("此处开始进入正片"));
    m_titlePoint->hide();
    m_trailerPoint = new WatchFocus(this);
    m_trailerPoint->setIsTitleTrailer(true);
    m_trailerPoint->setInfo(QStringLiteral("此处开始进入片尾"));
    m_trailerPoint->hide();
    m_forwardBtn = new ForwardAndBackButton(true, this);
    m_backBtn = new ForwardAndBackButton(false, this);
    placeButtons();
    // The movie view (and the casting screen) switch the expanded look on.
    for (const char* name : {"PLAYER_VIEW_MOUSE_ENTERED", "PLAYER_VIEW_MOUSE_MOVED"}) {
        // These notifications give no position in the slider, so the entry runs without one: it
        // expands the slider but draws no hover line.
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), this,
                                                        [this](const Notification&) { pointerEntered(std::nullopt); });
    }
}

PlaySlider::~PlaySlider() {
    // The observers hold a plain pointer to this slider and must be gone before it is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

double PlaySlider::progress() const {
    return ratio(m_currentValue, m_maxValue);
}

// Replaces the whole list. The old marks are deleted at once, so pointers taken earlier from
// watchFocus() are no longer valid. A missing "t" or "c" gives time 0 or an empty text.
void PlaySlider::fillWatchFocus(const QVariantList& list) {
    qDeleteAll(m_watchFocus);
    m_watchFocus.clear();
    for (const QVariant& entry : list) {
        const QVariantMap map = entry.toMap();
        auto* point = new WatchFocus(this);
        point->resize(m_pointSize, m_pointSize);
        point->setTime(map.value(QStringLiteral("t")).toLongLong());
        point->setInfo(map.value(QStringLiteral("c")).toString());
        // Hidden until layoutPoints has given the mark its place on the track.
        point->hide();
        m_watchFocus.append(point);
    }
}

void PlaySlider::removeTitleTrailer() {
    m_titlePoint->hide();
    m_trailerPoint->hide();
}

// Only the look changes: the value, the times and the highlight list stay. The marks take the
// smaller size at the next paint that reaches layoutPoints.
void PlaySlider::reset() {
    m_entered = false;
    m_pointSize = 3;
    m_forwardBtn->hide();
    m_backBtn->hide();
    m_drawTimeline = false;
    update();
}

// The slider does not move its own value here; the handler has to set a new one. The repaint
// follows the handler so that it can show that value.
void PlaySlider::step(bool forward) {
    if (m_stepHandler) m_stepHandler(forward);
    update();
}

// In a slider 34 high the top is 34 - 8 - 18 = 8.
void PlaySlider::placeButtons() {
    const int top = height() - kButtonBottom - kButtonHeight;
    m_forwardBtn->setGeometry(width() - int(kButtonWidth), top, int(kButtonWidth), kButtonHeight);
    m_backBtn->setGeometry(0, top, int(kButtonWidth), kButtonHeight);
}

void PlaySlider::resizeEvent(QResizeEvent*) {
    placeButtons();
}

QString PlaySlider::pointText(const QPointF& p) {
    return QStringLiteral("{%1, %2}").arg(p.x()).arg(p.y());
}

// Reads back what pointText writes, and also accepts extra spaces and exponents. Text that does
// not match gives (0, 0), which a caller cannot tell from a real point at the origin.
QPointF PlaySlider::pointFromText(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\{\\s*([-0-9.eE+]+)\\s*,\\s*([-0-9.eE+]+)\\s*\\}$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return QPointF();
    return QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// Only the posted text has its y turned over: with a height of 34, y 10 is posted as 24. The zone
// depends on x alone and is left out when the caller does not ask for it.
QVariantMap PlaySlider::pointerInfo(const QPointF& p, double value, bool withZone) const {
    QVariantMap info{{QStringLiteral("POINT"), pointText(bottomLeft(p))}, {QStringLiteral("FLOATVALUE"), value}};
    if (withZone) info.insert(QStringLiteral("forwardBackFlag"), zoneAt(p.x(), width()));
    return info;
}

// Decides whether the hover line may be drawn: not outside the slider and not over a mark, where
// it would cross the mark. m_timelinePosx changes only when the line is allowed.
void PlaySlider::computeCanDrawTimeline(const QPointF& p) {
    m_drawTimeline = true;
    if (!rect().contains(p.toPoint())) {
        m_drawTimeline = false;
        return;
    }
    // Both edges count: a mark 6 wide centred at 100 blocks the line from 97 to 103.
    auto near = [&p](double centre, double halfWidth) { return std::abs(p.x() - centre) <= halfWidth; };
    for (const WatchFocus* point : m_watchFocus) {
        // The mark's time is in seconds and the track's range in milliseconds, hence the factor
        // 1000.
        if (near(xOfTime(double(point->time()) * 1000, width(), m_maxValue), point->width() / 2.0)) {
            m_drawTimeline = false;
            return;
        }
    }
    for (const WatchFocus* point : {m_titlePoint.data(), m_trailerPoint.data()}) {
        const QRect f = point->geometry();
        if (near(f.x() + f.width() / 2.0, f.width() / 2.0)) {
            m_drawTimeline = false;
            return;
        }
    }
    m_timelinePosx = p.x();
}

// Expands the slider. It may run many times in a row, since each move over the movie view comes
// here too, so each step must bear repeating.
void PlaySlider::pointerEntered(std::optional<QPointF> position) {
    placeButtons();
    m_forwardBtn->show();
    m_backBtn->show();
    m_entered = true;
    // Doubles the marks from 3; layoutPoints applies the size while painting.
    m_pointSize = 6;
    if (position) {
        NotificationCenter::defaultCenter().post(QStringLiteral("PLAY_SLIDER_MOUSEENTERED"), this,
                                                 pointerInfo(*position, hoverValueAt(position->x(), width(), m_maxValue), true));
        computeCanDrawTimeline(*position);
    } else {
        NotificationCenter::defaultCenter().post(QStringLiteral("PLAY_SLIDER_MOUSEENTERED"), this);
        m_drawTimeline = false;
    }
    update();
}

void PlaySlider::pointerMoved(const QPointF& p) {
    computeCanDrawTimeline(p);
    // Without a duration there is no time under the pointer to report. The hover line is still
    // worked out above.
    if (rect().contains(p.toPoint()) && m_maxValue != 0) {
        NotificationCenter::defaultCenter().post(QStringLiteral("PLAY_SLIDER_MOUSEMOVED"), this,
                                                 pointerInfo(p, hoverValueAt(p.x(), width(), m_maxValue), true));
    }
    update();
}

// m_entered is left set, so the slider stays expanded after the pointer has gone; reset() is what
// compacts it.
void PlaySlider::pointerExited() {
    m_drawTimeline = false;
    update();
    NotificationCenter::defaultCenter().post(QStringLiteral("PLAY_SLIDER_MOUSEEXIT"), this);
    unsetCursor();
}

// The drag is armed wherever the press lands, but the value moves only for a press between the two
// button areas.
void PlaySlider::pointerPressed(const QPointF& p) {
    m_canDrag = true;
    computeCanDrawTimeline(p);
    const QRectF track(kButtonWidth, 0, width() - 2 * kButtonWidth, height());
    if (track.contains(p)) {
        // The value must be set before the post, which carries no value of its own: observers can
        // read it from the slider.
        m_currentValue = valueAt(p.x(), width(), m_maxValue);
        NotificationCenter::defaultCenter().post(QStringLiteral("PLAY_SLIDER_MOUSEDOWN"), this);
    }
    update();
}

void PlaySlider::pointerDragged(const QPointF& p) {
    // A press on a mark does not arm the drag, so moves that Qt passes up from the mark stop here.
    if (!m_canDrag) return;
    m_drawTimeline = false;
    m_entered = true;
    // The geometry helper returns two values: one the slider keeps and paints, the other posted
    // together with its matching x. They must not be mixed up.
    const Drag drag = dragAt(p.x(), width(), m_maxValue);
    m_currentValue = drag.currentValue;
    update();
    if (m_maxValue != 0) {
        NotificationCenter::defaultCenter().post(
            QStringLiteral("PLAY_SLIDER_DRAGGED"), this,
            {{QStringLiteral("POINT"), pointText(bottomLeft(QPointF(drag.postedX, p.y())))},
             {QStringLiteral("FLOATVALUE"), drag.postedValue}});
    }
}

// Also reached from a mark, without a press on the slider before it. The value is taken even when
// the pointer is outside; "inSliderBar" tells observers which case it was.
void PlaySlider::pointerReleased(const QPointF& p) {
    m_canDrag = false;
    computeCanDrawTimeline(p);
    m_currentValue = releaseValueAt(p.x(), width(), m_maxValue);
    NotificationCenter::defaultCenter().post(QStringLiteral("PLAY_SLIDER_MOUSEUP"), this,
                                             {{QStringLiteral("inSliderBar"), rect().contains(p.toPoint())}});
    update();
}

void PlaySlider::enterEvent(QEnterEvent* e) { pointerEntered(e->position()); }
void PlaySlider::leaveEvent(QEvent*) { pointerExited(); }

void PlaySlider::mouseMoveEvent(QMouseEvent* e) {
    // During a drag Qt keeps sending moves to the pressed widget, even from outside it, so x may
    // lie beyond either end.
    if (e->buttons() & Qt::LeftButton) {
        pointerDragged(e->position());
    } else {
        pointerMoved(e->position());
    }
}

void PlaySlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pointerPressed(e->position());
}

void PlaySlider::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pointerReleased(e->position());
}

// Gives the marks their size, picture state and place. It runs inside paintEvent, so it must not
// depend on anything painted later.
void PlaySlider::layoutPoints() {
    const int size = m_pointSize;
    const int state = m_entered ? 1 : 0;
    if (m_maxValue > 0) {
        // Distance of the mark's centre from the bottom edge. Compact, 16 high and with size 3,
        // the top is 16 - 8.5 - 1.5 = 6.
        const double centre = m_entered ? 17 : 8.5;
        const std::pair<WatchFocus*, qint64> ends[] = {{m_titlePoint, m_beginTime}, {m_trailerPoint, m_endTime}};
        for (const auto& [point, ms] : ends) {
            // Zero means that the video has no such point, so a mark left from an earlier video is
            // hidden.
            if (ms <= 0) {
                point->hide();
                continue;
            }
            point->setState(state);
            // The mark holds whole seconds, 90500 ms becoming 90; the position below still uses
            // the exact milliseconds.
            point->setTime(ms / 1000);
            const double x = xOfTime(double(ms), width(), m_maxValue) - size / 2.0;
            point->setGeometry(qRound(x), qRound(height() - centre - size / 2.0), size, size);
            point->show();
        }
    }
    const double centre = height() / 2.0;
    for (WatchFocus* point : m_watchFocus) {
        point->setState(state);
        const double x = xOfTime(double(point->time()) * 1000, width(), m_maxValue) - size / 2.0;
        point->setGeometry(qRound(x), qRound(centre - size / 2.0), size, size);
        point->show();
        point->update();
    }
}

void PlaySlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF r = rect();
    const bool expanded = m_entered;
    const QImage back = image("progressBackground", expanded);
    painter.drawImage(QRectF(r.x(), (r.height() - back.height()) / 2, r.width(), back.height()), back);
    // Before playback only the empty track is drawn, and the marks keep their last place and
    // visibility.
    if (!m_isOnPlaying) return;

    // While the drag is armed the buffered part is left out.
    if (!m_canDrag) {
        const QImage buffer = image("progressbuffer", expanded);
        const double b = std::clamp(ratio(m_bufferLength, m_maxValue), 0.0, 1.0);
        // The expanded track starts 17 in from the left, leaving room for the button; the compact
        // one uses the full width.
        const QRectF where = expanded
                                 ? QRectF(17, (r.height() - buffer.height()) / 2, b * trackLength(r.width()), buffer.height())
                                 : QRectF(0, (r.height() - buffer.height()) / 2, b * r.width(), buffer.height());
        painter.drawImage(where, buffer);
    }

    const double p = std::clamp(progress(), 0.0, 1.0);
    const double length = trackLength(r.width());
    const QImage played = loadImage(expanded ? QStringLiteral("progressActive_h") : QStringLiteral("progressActive"));
    const QImage thumb = loadImage(expanded ? QStringLiteral("Sliderthumb_big") : QStringLiteral("Sliderthumb"));
    const double y = (r.height() - played.height()) / 2;
    if (expanded) {
        // The played part never gets shorter than kStartBuffer, so the bar is visible from the
        // first moment.
        const double w = p * length > kStartBuffer ? p * length : kStartBuffer;
        painter.drawImage(QRectF(17, y, w, played.height()), played);
        if (m_drawTimeline) {
            painter.drawImage(QRectF(m_timelinePosx, y, 1, played.height()), loadImage(QStringLiteral("whiteline")));
        }
        double x = p * length > kStartBuffer ? p * length : kStartBuffer;
        // Near the end the thumb would stick out past the track. With a length of 500 and a thumb
        // 20 wide, this stop applies once the played part passes 490.
        if (p * length + thumb.width() / 2.0 > length) x = length - kStartBuffer;
        painter.drawImage(QPointF(x, r.height() - 0.5 - thumb.height()), thumb);
    } else {
        // With a length of 500, half played gives 250 + 17 = 267. In the last 2 points the share
        // of the full width is used instead, so a finished video fills the bar to the right edge.
        const double w = p * length + 2 <= length ? p * length + 17 : p * r.width();
        painter.drawImage(QRectF(r.x(), y, w, played.height()), played);
        painter.drawImage(QPointF(w - thumb.width() / 2.0, r.height() - thumb.height()), thumb);
    }
    layoutPoints();
}

// --- points ------------------------------------------------------------------------------

WatchFocus::WatchFocus(PlaySlider* slider) : QWidget(slider), m_slider(slider) {}

void WatchFocus::paintEvent(QPaintEvent*) {
    if (m_state != 0 && m_state != 1) return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), loadImage(m_state == 0 ? QStringLiteral("watchFocus") : QStringLiteral("watchFocus_h")));
}

void WatchFocus::enterEvent(QEnterEvent*) {
    // "id" carries the mark itself as a QObject pointer, from which an observer can get its time
    // and text.
    NotificationCenter::defaultCenter().post(QStringLiteral("PLAY_SLIDER_MOUSEENTERED_INWATCHFOCUS"), this,
                                             {{QStringLiteral("id"), QVariant::fromValue<QObject*>(this)}});
}

void WatchFocus::leaveEvent(QEvent*) {
    NotificationCenter::defaultCenter().post(QStringLiteral("PLAY_SLIDER_MOUSEEXITED_OFFWATCHFOCUS"), this);
}

// The press is accepted here and does not go up to the slider, so neither its value nor its drag
// state changes until the release.
void WatchFocus::mousePressEvent(QMouseEvent*) {
    NotificationCenter::defaultCenter().post(QStringLiteral("PLAY_SLIDER_MOUSEDOWN"));
}

// The position arrives in the mark's coordinates and has to be mapped, or the slider would take it
// for a place at its far left.
void WatchFocus::mouseReleaseEvent(QMouseEvent* e) {
    // The slider handles the release of a press on a point.
    m_slider->pointerReleased(mapTo(m_slider, e->position().toPoint()));
}

// --- buttons -----------------------------------------------------------------------------

ForwardAndBackButton::ForwardAndBackButton(bool forward, PlaySlider* slider)
    : QWidget(slider), m_forward(forward), m_slider(slider) {}

void ForwardAndBackButton::paintEvent(QPaintEvent*) {
    const QString base = m_forward ? QStringLiteral("forwardBtn") : QStringLiteral("backBtn");
    QString name;
    switch (m_state) {
    case 0: name = base; break;
    // Hover and press share one picture.
    case 1:
    case 2: name = base + QStringLiteral("_h"); break;
    default: return;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), loadImage(name));
}

void ForwardAndBackButton::enterEvent(QEnterEvent*) {
    m_state = 1;
    setCursor(Qt::PointingHandCursor);
    update();
}

void ForwardAndBackButton::leaveEvent(QEvent*) {
    m_state = 0;
    update();
}

// The step is made on the press, and state 2 stays until the pointer leaves or enters again.
void ForwardAndBackButton::mousePressEvent(QMouseEvent*) {
    m_state = 2;
    update();
    m_slider->step(m_forward);
}

// Must stay, though empty: the base class would pass the release up to the slider, whose
// pointerReleased would set the value to the button's end of the track.
void ForwardAndBackButton::mouseReleaseEvent(QMouseEvent*) {}
