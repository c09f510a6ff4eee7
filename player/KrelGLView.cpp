/*
 * Turns mouse and drag events on the movie picture into notifications, window moves and requests
 * to play a file. A press records the click count and the pointer's place, moves with the button
 * held drag the window, and the release decides between a single click, a double click and
 * nothing. A single click is held back by a timer until no second one can follow. Dropped files go
 * through handleDroppedPaths(), which sorts them by type and asks before it replaces the current
 * video.
 */
#include "player/KrelGLView.h"

#include "foundation/AlertHook.h"
#include "player/LocalFileTypes.h"
#include "platform/NotificationCenter.h"
#include "player/PlayerLog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

// Keeps the order of the drop and skips remote addresses; the result is empty when nothing local
// was dragged.
QStringList localPaths(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

KrelGLView::KrelGLView(QWidget* parent) : KrelPlayerView(parent) {
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_singleClickTimer.setSingleShot(true);
    connect(&m_singleClickTimer, &QTimer::timeout, this, &KrelGLView::postSingleMouseClickEvent);
}

bool KrelGLView::hasVideoOutput() {
    // These two Qt platforms have no real screen to show a picture on.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void KrelGLView::setVisible(bool visible) {
    // The wish is stored even when the widget itself stays hidden for lack of a video output.
    m_pictureShown = visible;
    KrelPlayerView::setVisible(visible && hasVideoOutput());
}

int KrelGLView::doubleClickInterval() const {
    // A negative value means that none was set, and the system's interval applies.
    return m_doubleClickMs >= 0 ? m_doubleClickMs : QApplication::doubleClickInterval();
}

void KrelGLView::postSingleMouseClickEvent() {
    NotificationCenter::defaultCenter().post(QStringLiteral("PLAYER_VIEW_SINGLECLICKED"), this);
}

bool KrelGLView::isInKeyWindow() const {
    const QWidget* top = window();
    return top && top->isActiveWindow();
}

void KrelGLView::pressed(QMouseEvent* e, int clickCount) {
    m_clickCount = clickCount;
    m_lastPress.start();
    m_pressGlobal = e->globalPosition().toPoint();
    m_dragged = false;
    if (QWidget* top = window()) {
        // The pointer's offset inside the window frame, which stays the same for the whole drag.
        m_dragStartPoint = m_pressGlobal - top->frameGeometry().topLeft();
    }
}

void KrelGLView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->accept();  // right clicks do nothing here
        return;
    }
    // A press soon after a double click is the third click of a triple click.
    const bool afterDouble = m_clickCount >= 2 && m_lastPress.isValid() && m_lastPress.elapsed() <= doubleClickInterval();
    // A triple click counts 3, which the release handler ignores, so it posts neither a second
    // double click nor a late single click.
    pressed(e, afterDouble ? m_clickCount + 1 : 1);
    e->accept();
}

void KrelGLView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    pressed(e, 2);
    e->accept();
}

void KrelGLView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) {
        if (isInKeyWindow()) {
            NotificationCenter::defaultCenter().post(QStringLiteral("PLAYER_VIEW_MOUSE_MOVED"), this);
        }
        return;
    }
    // A full-screen window is not dragged, and without an earlier press there is no offset to move
    // by.
    if (m_isFullScreen || !m_dragStartPoint) return;
    const QPoint global = e->globalPosition().toPoint();
    // The window follows from the first pixel, but only a move of the system's drag distance
    // spoils the click, so a slight wobble while pressing still counts as one.
    if ((global - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragged = true;
    }
    if (QWidget* top = window()) {
        // Pressed at (500, 400) with the frame at (100, 50), the offset is (400, 350); with the
        // pointer at (510, 420) the window goes to (110, 70).
        top->move(global - *m_dragStartPoint);
    }
}

void KrelGLView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    e->accept();
    if (m_clickCount == 1) {
        // The end of a window drag is not a click.
        if (m_dragged) return;
        // A double click may still follow, so the post waits for the interval in which one could
        // come.
        m_singleClickTimer.start(doubleClickInterval());
    } else if (m_clickCount == 2) {
        // The first click's release started this timer; left running, it would post a single click
        // after the double one.
        m_singleClickTimer.stop();
        NotificationCenter::defaultCenter().post(QStringLiteral("PLAYER_VIEW_DOUBLECLICKED"), this);
    }
}

void KrelGLView::contextMenuEvent(QContextMenuEvent* e) {
    // Accepting the event keeps it from going on to the parent widget.
    e->accept();
}

void KrelGLView::enterEvent(QEnterEvent* e) {
    KrelPlayerView::enterEvent(e);
    if (isInKeyWindow()) NotificationCenter::defaultCenter().post(QStringLiteral("PLAYER_VIEW_MOUSE_ENTERED"), this);
}

void KrelGLView::leaveEvent(QEvent* e) {
    KrelPlayerView::leaveEvent(e);
    if (isInKeyWindow()) NotificationCenter::defaultCenter().post(QStringLiteral("PLAYER_VIEW_MOUSE_EXITED"), this);
}

void KrelGLView::dragEnterEvent(QDragEnterEvent* e) {
    if (localPaths(e->mimeData()).isEmpty()) {
        e->ignore();
        return;
    }
    const Qt::DropActions allowed = e->possibleActions();
    // A link is preferred to a copy; a source that offers only a move is refused, so its file is
    // never given away.
    if (allowed & Qt::LinkAction) {
        e->setDropAction(Qt::LinkAction);
    } else if (allowed & Qt::CopyAction) {
        e->setDropAction(Qt::CopyAction);
    } else {
        e->ignore();
        return;
    }
    e->accept();
}

void KrelGLView::dragMoveEvent(QDragMoveEvent* e) {
    qCDebug(lcPlayer, "operation mask = %ld", static_cast<long>(e->possibleActions().toInt()));
    if (e->source() == this) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void KrelGLView::dragLeaveEvent(QDragLeaveEvent* e) {
    update();
    e->accept();
}

void KrelGLView::dropEvent(QDropEvent* e) {
    const QStringList paths = localPaths(e->mimeData());
    // The drop is answered before handleDroppedPaths() runs, as that may put a question to the
    // user.
    e->acceptProposedAction();
    update();
    handleDroppedPaths(paths);
}

QString KrelGLView::dropConfirmationText(const QString& path) {
    QString name = QFileInfo(path).fileName();
    // Only the first 10 characters are kept, extension included: "longholiday.mp4" becomes
    // "longholida...".
    if (name.size() > 10) name = name.left(10) + QStringLiteral("...");
    return QStringLiteral("确定播放 \"%1\" ？\n如 \"确定\",当前正在播放的视频将会中止").arg(name);
}

// Uses the first path only and ignores the rest. True means that a subtitle was announced or the
// user agreed to play; an empty list, a folder, an unsupported type or a refusal gives false.
bool KrelGLView::handleDroppedPaths(const QStringList& paths) {
    if (paths.isEmpty()) return false;
    const QString path = paths.first();
    const QFileInfo info(path);
    if (info.isDir()) return false;
    // Subtitles come first because the video check below would refuse them with an alert; they
    // leave the current video playing, so no question is asked.
    if (LocalFileTypes::isSubtitleFile(path)) {
        NotificationCenter::defaultCenter().post(QStringLiteral("DRAG_SUBTITLE_FILE"), nullptr,
                                                 {{QStringLiteral("file"), path}});
        return true;
    }
    // Only the video types are offered for playing; anything else is refused at once.
    if (!LocalFileTypes::isVideoFile(path)) {
        showCustomAlert(QStringLiteral("播放失败"), QStringLiteral("不支持播放该类型的文件"), QString(),
                        QStringLiteral("确定"), 2);
        return false;
    }
    const int answer = showCustomAlert(QString(), dropConfirmationText(path), QStringLiteral("取消"),
                                       QStringLiteral("确定"), 2);
    // Any answer but the right button leaves the current video alone.
    if (answer != kAlertRightButton) return false;
    if (m_dropHandler) m_dropHandler(path, QStringLiteral("02"));
    return true;
}
