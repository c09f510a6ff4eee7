/*
 * Builds a row of episode cards over the player window and pages through it. reLayout() sizes the
 * back view, works out how many whole cards fit and passes the stored list to fillWithData(),
 * which rebuilds the cards and starts loading their pictures. The parts meet in m_temp, the index
 * of the leftmost card: the arrows and setPlayIndex() change it, and scrollTo() moves the document
 * to match. A click on a card leaves through NotificationCenter, and the delayed hiding runs
 * through DelayedRequests.
 */
#include "player/overlays/EpisodeStrip.h"

#include "foundation/Extensions.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "player/PlayerLog.h"
#include "player/overlays/DelayedRequests.h"
#include "ui/CustomButton.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <QUrl>

namespace {
const QColor kPlayingText(72, 179, 0);
const QString kCheckToHide = QStringLiteral("checkToHide");
constexpr int kArrowWidth = 30;
constexpr int kArrowHeight = 40;
constexpr int kBackHeight = SeriesViewController::kDocumentHeight;

QFont labelFont() {
    QFont f;
    f.setPixelSize(12);
    return f;
}
}  // namespace

// --- a card -------------------------------------------------------------------------------------

SeriesCard::SeriesCard(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    resize(kWidth, kHeight);
}

void SeriesCard::setVideo(const KVideoPtr& video) {
    m_video = video;
    update();
}

void SeriesCard::setPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

void SeriesCard::setIsPlayOn(bool on) {
    m_isPlayOn = on;
    update();
}

void SeriesCard::setIsMouseEntered(bool entered) {
    m_isMouseEntered = entered;
    update();
}

QString SeriesCard::titleText(const KVideo* video, bool isPlayOn) {
    // Tested before the null check, so a playing card has its title even without a video.
    if (isPlayOn) return QStringLiteral("播放中");
    if (!video) return QString();
    if (!video->journal().isEmpty()) return QStringLiteral("第%1期").arg(video->journal());
    if (video->isRecommended()) {
        const QString name = video->tvName();
        // A name of 6 characters stays whole; one of 7 is cut to 6 plus the ellipsis.
        return name.size() < 7 ? name : name.left(6) + QStringLiteral("…");
    }
    return QStringLiteral("第%1集").arg(video->videoorder());
}

QString SeriesCard::hoverText(const QString& desc) {
    return desc.size() > 28 ? desc.left(28) + QStringLiteral("…") : desc;
}

void SeriesCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect r = rect();
    if (!m_picture.isNull()) {
        // Scaled to the card's width, kept to its top.
        const QSize scaled = m_picture.size().scaled(r.size(), Qt::KeepAspectRatio);
        // The picture is fitted inside the card on both sides, so the height can be the limit: 200
        // by 200 becomes 65 by 65, drawn at x 25.
        painter.drawImage(QRect((r.width() - scaled.width()) / 2, 0, scaled.width(), scaled.height()), m_picture);
    }
    painter.setFont(labelFont());
    const QFontMetrics metrics(labelFont());
    const auto drawTitle = [&](const QColor& color) {
        const QString title = titleText();
        const int w = metrics.horizontalAdvance(title);
        painter.setPen(color);
        // The left edge already centres the measured text, hence the left alignment: a title 40
        // wide starts at x 38. On a card 65 high the line begins at y 44.
        painter.drawText(QRect((r.width() - w) / 2, r.height() - 3 - 18, 120, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         title);
    };
    // Playing wins over hovered, so the playing card keeps its look under the pointer and shows no
    // description.
    if (m_isPlayOn) {
        painter.drawImage(r, m_images.image(QStringLiteral("PlayerSetEdgePlaying")));
        painter.drawImage(QRect(2, r.height() - 2 - 20, r.width() - 4, 20),
                          m_images.image(QStringLiteral("PlayerSelectSetWordBG")));
        drawTitle(kPlayingText);
    } else if (m_isMouseEntered) {
        painter.drawImage(r, m_images.image(QStringLiteral("PlayerSelectSetWordBG")));
        QTextOption option(Qt::AlignCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(r.adjusted(4, 4, -4, -4)), hoverText(m_video ? m_video->desc() : QString()), option);
        // Drawn last so that the edge lies over the shade and the text.
        painter.drawImage(r, m_images.image(QStringLiteral("PlayerSetEdgeUnPlay")));
    } else {
        painter.drawImage(r, m_images.image(QStringLiteral("PlayerSetEdgeUnPlay")));
        painter.drawImage(QRect(1, r.height() - 1 - 20, r.width() - 2, 20),
                          m_images.image(QStringLiteral("PlayerSelectSetWordBG")));
        drawTitle(Qt::white);
        if (m_video && m_video->isPurchase()) {
            const QImage& badge = m_images.image(QStringLiteral("player_vip"));
            painter.drawImage(QPoint(r.width() - badge.width(), 0), badge);
        }
    }
}

void SeriesCard::enterEvent(QEnterEvent* e) {
    if (rect().contains(e->position().toPoint())) setIsMouseEntered(true);
}

void SeriesCard::leaveEvent(QEvent*) {
    setIsMouseEntered(false);
}

void SeriesCard::mouseReleaseEvent(QMouseEvent*) {
    // No sender is given; observers learn which card was clicked from the video alone. Wrapping it
    // in a QVariant relies on the metatype declared in the header.
    NotificationCenter::defaultCenter().post(QStringLiteral("SERIESCARD_CLICKED"), nullptr,
                                             {{QStringLiteral("VALUE"), QVariant::fromValue(m_video)}});
}

// --- the back view ------------------------------------------------------------------------------

SeriesView::SeriesView(DelayedRequests* requests, QWidget* parent) : QWidget(parent), m_requests(requests) {
    setMouseTracking(true);
}

SeriesView::~SeriesView() = default;

void SeriesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), m_images.image(QStringLiteral("PlayerSelectSet")));
}

void SeriesView::enterEvent(QEnterEvent*) {
    // Coming back within the delay keeps the strip open.
    m_requests->cancel(kOwner, kCheckToHide);
}

void SeriesView::leaveEvent(QEvent*) {
    QPointer<SeriesView> self(this);
    // Scheduling replaces a pending hide, so the delay counts from the latest leave. The guarded
    // pointer covers a view destroyed before the request runs.
    m_requests->schedule(kOwner, kCheckToHide, kHideDelayMs, [self] {
        if (self) self->hide();
    });
}

void SeriesView::mousePressEvent(QMouseEvent* e) {
    qCDebug(lcPlayer) << "mousedown";
    e->accept();
}

void SeriesView::mouseReleaseEvent(QMouseEvent* e) {
    qCDebug(lcPlayer) << "mouseup";
    e->accept();
}

void SeriesView::mouseMoveEvent(QMouseEvent* e) {
    // Mouse tracking also delivers moves with no button held; those are not logged as drags.
    if (e->buttons() != Qt::NoButton) qCDebug(lcPlayer) << "mouseDragged";
    e->accept();
}

// --- the strip ----------------------------------------------------------------------------------

SeriesViewController::SeriesViewController(QWidget* window, DelayedRequests* requests, Hooks hooks, QObject* parent)
    : QObject(parent), m_window(window), m_requests(requests), m_hooks(std::move(hooks)) {
    m_view = new SeriesView(requests, window);
    m_view->hide();
    // m_scrollView acts as the viewport: Qt clips children to their parent, so the part of
    // m_document moved outside it isn't drawn.
    m_scrollView = new QWidget(m_view);
    m_document = new QWidget(m_scrollView);
    m_left = new ArrowButton(m_view);
    m_right = new ArrowButton(m_view);
    m_left->setObjectName(QStringLiteral("leftBtnPressed:"));
    m_right->setObjectName(QStringLiteral("rightBtnPressed:"));
    connect(m_left, &ArrowButton::clicked, this, &SeriesViewController::leftBtnPressed);
    connect(m_right, &ArrowButton::clicked, this, &SeriesViewController::rightBtnPressed);
}

SeriesViewController::~SeriesViewController() {
    // The window may outlive the strip, the requests may not outlive it.
    m_requests->cancelAll(SeriesView::kOwner);
    // The window, as the view's parent, may have deleted it already; the QPointer is then null and
    // the delete does nothing. Otherwise the arrows, document and cards go with the view.
    delete m_view.data();
}

unsigned SeriesViewController::calculateBackViewMaxWidth(int windowWidth) {
    // Leaves 12 points on both sides, matching kBackX. The check keeps the unsigned result from
    // wrapping in a narrow window.
    return windowWidth > 24 ? unsigned(windowWidth - 24) : 0;
}

unsigned SeriesViewController::calculateCardMaxAmount(unsigned back) {
    // 100 points are set aside, of which the arrows and their margins take 80. A window 1024 wide
    // gives back 1000 and 900 / 129, so 6 whole cards.
    return back < 100 ? 0 : (back - 100) / kPitch;
}

unsigned SeriesViewController::calculateCardContainerMaxWidth(unsigned back) {
    return calculateCardMaxAmount(back) * kPitch;
}

void SeriesViewController::reLayout(int bottom) {
    m_view->hide();
    const unsigned back = calculateBackViewMaxWidth(m_window ? m_window->width() : 0);
    m_view->setGeometry(kBackX, bottom - kBackHeight, int(back), kBackHeight);
    m_left->setImageNormal(loadImage(QStringLiteral("ArrowButtonLast")));
    m_left->setImageHover(loadImage(QStringLiteral("ArrowButtonLastHover")));
    m_right->setImageNormal(loadImage(QStringLiteral("ArrowButtonNext")));
    m_right->setImageHover(loadImage(QStringLiteral("ArrowButtonNextHover")));
    m_max = calculateCardMaxAmount(back);
    const unsigned container = calculateCardContainerMaxWidth(back);
    // With back 1000 and 6 cards the container is 774 wide and starts at x 118. It includes the
    // 13-point gap after the page's last card.
    m_scrollView->setGeometry(int((back - container) / 2) + 5, 0, int(container), kBackHeight);
    const int arrowY = (kBackHeight - kArrowHeight) / 2;
    m_left->setGeometry(10, arrowY, kArrowWidth, kArrowHeight);
    m_right->setGeometry(int(back) - 10 - kArrowWidth, arrowY, kArrowWidth, kArrowHeight);
    fillWithData(m_vlist);
}

// Also resets the page to the start, and the new cards carry no playing mark, so setPlayIndex()
// has to be called after this, and after reLayout() too.
void SeriesViewController::fillWithData(const QList<KVideoPtr>& list) {
    // The argument may be m_vlist itself, as reLayout() passes it, so m_vlist must not be cleared
    // before the list is read.
    m_vlist = list;
    qDeleteAll(m_cards);
    m_cards.clear();
    const int height = m_scrollView->height();
    // With the strip's height of 103 the cards start at y 19.
    const int y = height < SeriesCard::kHeight ? 0 : (height - SeriesCard::kHeight) / 2;
    int right = 0;
    for (int i = 0; i < list.size(); ++i) {
        auto* card = new SeriesCard(m_document);
        card->setGeometry(kPitch * i, y, SeriesCard::kWidth, SeriesCard::kHeight);
        card->setVideo(list.at(i));
        loadPicture(card);
        // Children added to a parent that is already visible stay hidden until shown.
        card->show();
        m_cards.append(card);
        right = card->geometry().x() + card->width();
    }
    // Ends at the last card's right edge without a trailing gap: 3 cards give 2 * 129 + 116 = 374.
    // An empty list gives width 0.
    m_document->resize(right, kDocumentHeight);
    m_temp = 0;
    scrollTo(0);
    qCDebug(lcPlayer) << "fill videolist to seriesview";
}

void SeriesViewController::loadPicture(SeriesCard* card) {
    const KVideoPtr video = card->video();
    if (!video) return;
    QPointer<SeriesCard> target(card);
    const auto set = [target](const QImage& image) {
        // The card may be gone by the time the picture arrives, since each refill deletes the old
        // ones. A null image leaves the card as it was.
        if (target && !image.isNull()) target->setPicture(image);
    };
    // Without an isReachable hook the network counts as reachable.
    if (!m_hooks.isReachable || m_hooks.isReachable()) {
        const QUrl url(video->videoImage());
        if (url.isValid() && !url.isEmpty() && m_hooks.loadPicture) m_hooks.loadPicture(url, card, set);
        return;
    }
    // Offline: the picture kept beside the downloaded file.
    const QString path = QString(video->filePath()).replace(QStringLiteral("rvf"), QStringLiteral("jpg"));
    if (path.isEmpty() || !m_hooks.background) return;
    m_hooks.background([path, set] {
        const QImage image(path);
        // The file is decoded on the background thread, but widgets may be touched on the main
        // thread alone, so the result is handed back there.
        dispatchMain([set, image] { set(image); });
    });
}

void SeriesViewController::scrollTo(int x) {
    m_scrollX = x;
    m_document->move(-x, 0);
}

void SeriesViewController::leftBtnPressed() {
    m_temp -= qint64(m_max);
    // Stops at the first card, also when less than a page lies to the left. m_temp is signed so
    // that the subtraction can go below zero.
    if (m_temp <= 0) m_temp = 0;
    scrollTo(int(m_temp * kPitch));
}

void SeriesViewController::rightBtnPressed() {
    qCDebug(lcPlayer) << "RIGHT BUTTON";
    m_temp += qint64(m_max);
    // A step past the end is undone, so the last page stays. With 14 cards and 6 to a page the
    // index goes 0, 6, 12; the next step reaches 18 and returns to 12.
    if (m_temp >= m_cards.size()) m_temp -= qint64(m_max);
    scrollTo(int(m_temp * kPitch));
}

bool SeriesViewController::isHidden() const {
    return m_view->isHidden();
}

void SeriesViewController::setHidden(bool hidden) {
    if (hidden) {
        for (SeriesCard* card : std::as_const(m_cards)) {
            // Clears the hover look so that a card doesn't still have it when the strip shows
            // again.
            if (card->isMouseEntered()) card->setIsMouseEntered(false);
        }
    }
    m_view->setVisible(!hidden);
    if (!hidden) {
        m_view->raise();
        // setPlayIndex() changes m_temp without moving the document, so the new position is
        // applied here.
        scrollTo(int(m_temp * kPitch));
    }
}

void SeriesViewController::setPlayIndex(qint64 order) {
    for (SeriesCard* card : std::as_const(m_cards)) {
        card->setIsPlayOn(card->video() && card->video()->videoorder() == order);
    }
    // Orders count from 1 and m_temp from 0, so order 5 puts the fifth card leftmost at x 516 on
    // the next showing. This fits a list that starts at order 1 and has no gaps.
    m_temp = order - 1;
}
