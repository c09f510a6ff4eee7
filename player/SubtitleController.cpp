/*
 * Draws the engine's subtitle lines in a label over the video view and carries out requests that
 * arrive as notifications or from the subtitle plug-in. A line enters at onSubtitle(), passes
 * through the toMain hook, and showLine() has layoutLine() fit it before placing the label.
 * m_fieldY, shared by layout, position changes and reset, is the label's distance from the bottom
 * of the view, while Qt counts from the top. Saved settings are read from UserDefaults; the
 * request handlers do not write them back.
 */
#include "player/SubtitleController.h"

#include "platform/Numbers.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/PlayerEngine.h"
#include "player/PlayerLog.h"
#include "player/SubtitlePluginLoader.h"
#include "ui/TextCut.h"
#include "ui/WindowPlacement.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

const QString kTurnOn = QStringLiteral("SUBTITLETURNON");
const QString kDelay = QStringLiteral("SUBTITLEDELAYTIME");
const QString kPosition = QStringLiteral("SUBTITLEPOSITION");
const QString kFontSize = QStringLiteral("SUBTITLEFONTSIZE");

QFont systemFont(int pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Qt accepts only point sizes above 0, and a request or a stored setting may carry less.
    font.setPointSize(std::max(1, pointSize));
    return font;
}

}  // namespace

SubtitleController::SubtitleController(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {}

SubtitleController::~SubtitleController() {
    // The label has no parent until a line is shown, so up to then nothing else would free it.
    delete m_field.data();
}

QSizeF SubtitleController::measure(const QString& text, int pointSize) const {
    // A measuring function that has been set replaces the font metrics, so layout can be worked
    // out without real fonts.
    if (m_measure) return m_measure(text, pointSize);
    const QFontMetricsF metrics(systemFont(pointSize));
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// --- the arithmetic --------------------------------------------------------------------

SubtitleController::Line SubtitleController::layoutLine(const QString& text, int fontSize, QSize viewSize, int viewX,
                                                        double currentY, const Measure& measure) {
    // Three attempts in turn: the wanted size, then kSmallFontSize, then the start of the line at
    // the small size followed by "...". The returned frame counts y from the bottom of the view.
    const double W = viewSize.width();
    const double H = viewSize.height();
    Line line;
    line.text = text;
    line.fontSize = fontSize;
    double width = 0;
    double height = 0;
    double x = viewX;
    // A line that fits is centred with 10 points either side.
    const auto centred = [&](QSizeF size) {
        width = size.width() + 20;
        height = size.height();
        // With viewX 0, W 640 and a text 300 wide, the label is 320 wide at x 160. A text of
        // exactly 640 still counts as fitting, and its padding then reaches 10 points past either
        // side.
        x = viewX + (W - size.width() - 20) / 2;
    };
    // A line from the file is capped before it is measured.
    const QString shown = TextCut::capped(text);
    // A line that was capped may not take the fitting branches, however narrow the rest is,
    // because the reader must see the "..." that marks the cut.
    const bool whole = shown.size() == text.size();
    const QSizeF full = measure(shown, fontSize);
    if (whole && full.width() <= W) {
        centred(full);
    } else {
        line.fontSize = kSmallFontSize;
        const QSizeF small = measure(shown, kSmallFontSize);
        if (whole && small.width() <= W) {
            centred(small);
        } else {
            // The kept start begins at the left edge of the view instead of being centred; with W
            // 640 it is cut to fit 620.
            const QString shortened = TextCut::fittingStart(
                shown, W - 20, [&measure](const QString& t) { return measure(t, kSmallFontSize).width(); });
            const QSizeF size = measure(shortened, kSmallFontSize);
            line.text = shortened + QStringLiteral("...");
            width = size.width() + 10;
            height = size.height();
            x = viewX;
        }
    }
    // A place that is negative, infinite or not a number becomes 0. One too high is lowered until
    // the line fits: with H 360, height 40 and currentY 350, 390 exceeds 360 and y becomes 320. In
    // a view lower than the line y is 0.
    double y = std::isfinite(currentY) ? std::max(0.0, std::trunc(currentY)) : 0.0;
    if (y + height > H) y = std::max(0.0, std::trunc(H - height));
    line.frame = QRectF(x, y, width, height);
    return line;
}

int SubtitleController::positionY(qint64 percent, int viewHeight, double sampleHeight) {
    // In a view 400 high, 10 % gives 40. With a sample 30 high, 98 % gives 392, which would push
    // the text out at the top, so it becomes 370.
    int y = int(std::trunc(double(viewHeight) * double(std::clamp<qint64>(percent, 0, 100)) / 100.0));
    if (y > viewHeight - sampleHeight) y = int(std::trunc(viewHeight - sampleHeight));
    return std::max(y, 0);
}

qint64 SubtitleController::delayMs(double seconds) {
    // For a delay set while playing: 1.5 seconds give 1500. A value that yields no integer counts
    // as no delay.
    return Numbers::integerOf<qint64>(seconds * 1000.0).value_or(0);
}

qint64 SubtitleController::storedDelayMs(const QVariant& seconds) {
    // Unlike in delayMs(), the seconds are made whole before the multiplication, so a stored delay
    // is a multiple of 1000: 2 gives 2000. If either step yields no value, the delay is 0.
    return Numbers::product<qint64>(Numbers::integerOf<qint64>(seconds.toDouble()).value_or(0), 1000).value_or(0);
}

QString SubtitleController::resolveBookmark(const QVariant& bookmark) {
    // A bookmark is either a file URL or the UTF-8 bytes of a path. A URL that is not local gives
    // an empty path and is turned down below, as are relative paths, folders and files that cannot
    // be read.
    const QString path = bookmark.typeId() == QMetaType::QUrl ? bookmark.toUrl().toLocalFile()
                                                              : QString::fromUtf8(bookmark.toByteArray());
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isAbsolute() || !file.isFile() || !file.isReadable()) return QString();
    return file.absoluteFilePath();
}

// --- the plug-in ---------------------------------------------------------------------------

void SubtitleController::addNotifications() {
    // A second registration would run every handler twice for one notification.
    if (m_registered) return;
    m_registered = true;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto on = [this, &center](const char* name, std::function<void(const QVariantMap&)> handler) {
        center.addObserver(QString::fromLatin1(name), this,
                           [handler = std::move(handler)](const Notification& n) { handler(n.userInfo); });
    };
    on("LOAD_SUBTITLE_FILE", [this](const QVariantMap& info) { loadSubtitleFile(info); });
    // A missing key reads as 0, which here means the bottom of the view. In the same way a missing
    // delay means none, and a missing font size is raised to 1 by systemFont().
    on("CHANGE_SUBTITLE_POSITION", [this](const QVariantMap& info) {
        changeSubTitlePosition(info.value(QStringLiteral("position")).toInt());
    });
    on("SHOW_SUBTITLE", [this](const QVariantMap&) { showSubtitle(); });
    on("HIDE_SUBTITLE", [this](const QVariantMap&) { hideSubtitle(); });
    on("SET_SUBTITLE_FONT", [this](const QVariantMap& info) {
        setSubtitleFont(info.value(QStringLiteral("fontSize")).toInt());
    });
    on("SET_SUBTITLE_DELAYTIME", [this](const QVariantMap& info) {
        setSubtitleDelayTime(info.value(QStringLiteral("delayTime")).toDouble());
    });
    on("RESET_SUBTITLE", [this](const QVariantMap&) { resetSubtitleSettings(); });
    on("DRAG_SUBTITLE_FILE", [this](const QVariantMap& info) {
        addSubtitleFile(info.value(QStringLiteral("file")).toString());
    });
}

void SubtitleController::setDelegate(SubTitleWindowDelegate* delegate) {
    m_delegate = delegate;
    // The plug-in gets this object as its host, through which it can reach the settings, the
    // notifications and the window placement.
    if (m_delegate) m_delegate->setHost(this);
}

void SubtitleController::loadSubtitleWindow() {
    // The plug-in is looked for once; later local plays only tell it the file.
    if (!m_delegate) {
        const QString folder = m_pluginFolder.isEmpty() ? Bundle::main().pluginsPath() : m_pluginFolder;
        const SubtitlePluginLoader::Result found = SubtitlePluginLoader::load(folder);
        // Only a plug-in that was found ends the search; as long as there is none, the next call
        // looks in the folder again.
        if (found.delegate) setDelegate(found.delegate);
    }
    if (m_delegate) m_delegate->setVideo(m_hooks.localVideoPath ? m_hooks.localVideoPath() : QString());
}

void SubtitleController::postNotification(const QString& name, const QVariantMap& userInfo) {
    NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
}

QVariant SubtitleController::userDefault(const QString& key) const {
    return UserDefaults::standard().objectForKey(key);
}

void SubtitleController::setUserDefault(const QString& key, const QVariant& value) {
    UserDefaults::standard().setObject(value, key);
}

QPalette SubtitleController::windowPalette() const { return m_windowPalette ? m_windowPalette() : QPalette(); }

void SubtitleController::placeWindow(QWidget* window) {
    // A child of the player window, so it stays above it, pinned or not.
    QWidget* player = m_hooks.playerWindow ? m_hooks.playerWindow() : nullptr;
    // setParent() hides a widget, so it is called only when the parent really changes. Qt::Dialog
    // keeps the window a window of its own; without a window flag it would be embedded in the
    // player.
    if (player && window->parentWidget() != player) window->setParent(player, window->windowFlags() | Qt::Dialog);
    QWidget* view = m_hooks.videoView ? m_hooks.videoView() : nullptr;
    WindowPlacement::centreOn(window, player ? player : view ? view->window() : nullptr);
}

// Makes the label on first need, hidden and without a parent, so a setting can be applied before
// there is a video view. showLine() later puts it into the view.
QLabel* SubtitleController::ensureField() {
    if (!m_field) {
        m_field = new QLabel();
        m_field->setObjectName(QStringLiteral("subtitleField"));
        m_field->setAlignment(Qt::AlignCenter);
        // Clicks and drags on the text reach the video view beneath.
        m_field->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_field->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
        m_field->setTextInteractionFlags(Qt::NoTextInteraction);
        // Legible over bright pictures too.
        auto* shadow = new QGraphicsDropShadowEffect(m_field);
        shadow->setOffset(1, 1);
        shadow->setBlurRadius(4);
        shadow->setColor(Qt::black);
        m_field->setGraphicsEffect(shadow);
        m_field->hide();
    }
    return m_field;
}

void SubtitleController::initSubtitleField() {
    QLabel* field = ensureField();
    UserDefaults& defaults = UserDefaults::standard();
    // Without a stored choice subtitles are on, so a missing key has to be told apart from a
    // stored false.
    m_isShowSubtitle = defaults.contains(kTurnOn) ? defaults.boolForKey(kTurnOn) : true;
    if (defaults.contains(kDelay)) {
        if (PlayerEngine* e = engine()) e->SetSubtitleDelay(storedDelayMs(defaults.objectForKey(kDelay)));
    }
    QWidget* view = m_hooks.videoView ? m_hooks.videoView() : nullptr;
    const int H = view ? view->height() : 0;
    // A stored place outside 0-100 % (a damaged file) is taken as its nearest end.
    const double percent = defaults.contains(kPosition) ? double(std::clamp<qint64>(defaults.integerForKey(kPosition), 0, 100)) : 10.0;
    // 10 % of a view 400 high gives 40; without a view the place is 0.
    m_fieldY = percent * H * 0.01;
    // The stored font size is not used here, since showLine() reads it afresh for each line.
    field->setFont(systemFont(kDefaultFontSize));
}

// --- lines from the engine -------------------------------------------------------------------

void SubtitleController::onSubtitle(const char* text, int flag) {
    // Queued work may run after the controller is gone, so it holds a weak reference and does
    // nothing once that has expired. The label is touched only in this queued work, not in the
    // engine's call.
    std::weak_ptr<bool> alive = m_alive;
    const auto queue = [this, alive](std::function<void()> work) {
        if (!m_hooks.toMain) return;
        m_hooks.toMain([alive, work = std::move(work)] {
            if (!alive.expired()) work();
        });
    };
    if (m_isShowSubtitle.load() && flag != 0 && text) {
        // The text is copied before queueing, because the engine's buffer need not outlast this
        // call.
        const QString line = QString::fromUtf8(text);
        queue([this, line] { showLine(line); });
    } else {
        queue([this] { hideField(); });
    }
}

void SubtitleController::hideField() {
    if (m_field) m_field->hide();
}

void SubtitleController::showLine(const QString& text) {
    QWidget* view = m_hooks.videoView ? m_hooks.videoView() : nullptr;
    // A line that arrives while there is no view is dropped, not kept for later.
    if (!view) return;
    QLabel* field = ensureField();
    if (field->parentWidget() != view) field->setParent(view);
    UserDefaults& defaults = UserDefaults::standard();
    // A stored size that does not fit an int falls back to the default.
    const int size = defaults.contains(kFontSize)
                         ? Numbers::narrowed<int>(defaults.integerForKey(kFontSize)).value_or(kDefaultFontSize)
                         : kDefaultFontSize;
    const Line line = layoutLine(text, size, view->size(), view->x(), m_fieldY,
                                 [this](const QString& t, int points) { return measure(t, points); });
    field->setFont(systemFont(line.fontSize));
    field->setText(line.text);
    // The place layoutLine() settled on is kept: a line lowered from 350 to 320 leaves 320 as the
    // starting place of the next one.
    m_fieldY = line.frame.y();
    // Bottom-up to the widget's top-down coordinates.
    const QRectF frame = line.frame;
    field->setGeometry(QRect(int(frame.x()), int(view->height() - frame.y() - frame.height()),
                             int(std::ceil(frame.width())), int(std::ceil(frame.height()))));
    field->show();
    field->raise();
}

// --- the plug-in's requests -------------------------------------------------------------------

bool SubtitleController::loadBookmark(const QVariant& bookmark) {
    const QString path = resolveBookmark(bookmark);
    if (path.isEmpty()) return false;
    // True tells the caller that the file can be read; it is returned even when there is no engine
    // to load it.
    if (PlayerEngine* e = engine()) e->LoadSubtitle(path);
    return true;
}

void SubtitleController::loadSubtitleFile(const QVariantMap& userInfo) {
    const QVariant bookmark = userInfo.value(QStringLiteral("bookmark"));
    if (!loadBookmark(bookmark)) return;
    // Only a request that names its source is announced; one without it loads the file silently.
    if (userInfo.contains(QStringLiteral("source")) && m_hooks.announceLoaded) {
        m_hooks.announceLoaded(userInfo.value(QStringLiteral("source")).toString(), resolveBookmark(bookmark));
    }
}

void SubtitleController::showSubtitle() {
    m_isShowSubtitle = true;
    const QVariantMap chosen =
        m_delegate ? m_delegate->onSubtitleFile(m_hooks.localVideoPath ? m_hooks.localVideoPath() : QString())
                   : QVariantMap();
    // With nothing to load the old line is taken away, but m_isShowSubtitle stays true, so lines
    // the engine sends later still appear.
    if (chosen.isEmpty()) {
        hideField();
        return;
    }
    loadBookmark(chosen.value(QStringLiteral("bookmark")));
}

void SubtitleController::hideSubtitle() {
    m_isShowSubtitle = false;
    hideField();
}

void SubtitleController::changeSubTitlePosition(int percent) {
    QWidget* view = m_hooks.videoView ? m_hooks.videoView() : nullptr;
    QLabel* field = ensureField();
    const int H = view ? view->height() : 0;
    // The sample text stands in for a line at the label's present font; only its height counts, to
    // keep the top of the text inside the view.
    const int y = positionY(percent, H, measure(QStringLiteral("字幕"), field->font().pointSize()).height());
    m_fieldY = y;
    // A label not yet in the view has no place to move from; showLine() will use the new m_fieldY.
    if (view && field->parentWidget() == view) field->move(field->x(), H - y - field->height());
}

void SubtitleController::setSubtitleFont(int pointSize) {
    QLabel* field = ensureField();
    // The visible label was sized for the old font, so it is hidden until the next line is laid
    // out. showLine() then sets the font from the stored size.
    if (field->isVisible()) field->hide();
    field->setFont(systemFont(pointSize));
}

void SubtitleController::setSubtitleDelayTime(double seconds) {
    if (PlayerEngine* e = engine()) e->SetSubtitleDelay(delayMs(seconds));
}

void SubtitleController::resetSubtitleSettings() {
    QLabel* field = ensureField();
    field->setFont(systemFont(kDefaultFontSize));
    if (PlayerEngine* e = engine()) e->SetSubtitleDelay(0);
    QWidget* view = m_hooks.videoView ? m_hooks.videoView() : nullptr;
    const int H = view ? view->height() : 0;
    // The same 10 % that initSubtitleField() takes when no place is stored. A line already on
    // screen stays where it is, and the next one uses the new place.
    m_fieldY = H * 0.1;
    m_isShowSubtitle = true;
}

void SubtitleController::addSubtitleFile(const QString& path) {
    // A dropped subtitle needs a local video to belong to; without one the request is ignored. The
    // file is only handed to the plug-in here, not loaded into the engine.
    if (!m_hooks.localVideoPath || m_hooks.localVideoPath().isEmpty()) return;
    if (m_delegate) m_delegate->dragSubtitleTovideo(QUrl::fromLocalFile(path));
    if (m_hooks.showTip) m_hooks.showTip(QStringLiteral("drag_subtitle"));
}
