/*
 * Lays a see-through widget over a playing advertisement, shows the seconds left and turns clicks
 * into calls on the hooks its owner passed in. The countdown starts from a figure the caller
 * gives, then a repeating timer polls the countDown hook until it reports zero or less. The skip
 * button works out a target address, hands it to the skip panel and either reports the panel as
 * opened or, in a small window, opens the address itself. That address comes from the resource
 * service, the stored defaults or a built-in page, in that order. The owner shows the panel
 * through hideSubView, in answer to the skipPanelOpened hook.
 */
#include "player/overlays/ADMaskView.h"

#include "foundation/Extensions.h"
#include "foundation/ServiceConfig.h"
#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/AdController.h"
#include "player/PlayerLog.h"
#include "player/overlays/LedNumberView.h"
#include "player/overlays/SubAdView.h"
#include "ui/ColorTextButton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

constexpr int kSkipWidth = 88, kButtonHeight = 24, kDetailsWidth = 114;
constexpr int kPanelWidth = 500, kPanelHeight = 308;
constexpr int kDigitWidth = 7, kDigitHeight = 12;
const QString kSkipUrlKey = QStringLiteral("skipAdClickUrl");
const char* const kResourcePath = "/mixin/resources/205442612?src=";

}  // namespace

ADMaskView::ADMaskView(UserDefaults* defaults, Hooks hooks, QWidget* parent)
    : QWidget(parent),
      m_defaults(defaults),
      m_hooks(std::move(hooks)),
      m_skipAdBtn(new ColorTextButton(this)),
      m_seeDetails(new ColorTextButton(QStringLiteral("了解详情"), this)),
      m_countDownTimebg(new QLabel(this)),
      m_skipAdview(new SubAdView(SubAdView::SkipPanel, this)) {
    // Without tracking, Qt delivers moves only while a button is held, and mouseMoveEvent could
    // not change the cursor on hover.
    setMouseTracking(true);
    QFont font;
    font.setPixelSize(12);
    m_skipAdBtn->setFont(font);
    m_skipAdBtn->setNormalImageName(QStringLiteral("skipAd"));
    m_skipAdBtn->setHoverImageName(QStringLiteral("skipAd_h"));
    connect(m_skipAdBtn, &ColorTextButton::clicked, this, &ADMaskView::skipAD);
    m_seeDetails->setFont(font);
    m_seeDetails->setNormalColor(QColor(192, 192, 192));
    m_seeDetails->setHoverColor(QColor(88, 179, 0));
    m_seeDetails->setNormalImageName(QStringLiteral("seeAdDetails"));
    m_seeDetails->setHoverImageName(QStringLiteral("seeAdDetails"));
    m_seeDetails->setSelectImageName(QStringLiteral("seeAdDetails_h"));
    connect(m_seeDetails, &ColorTextButton::clicked, this, &ADMaskView::seeDetailsClicked);
    m_countDownTimebg->setPixmap(QPixmap::fromImage(loadImage(QStringLiteral("countDownTimeBk"))));
    m_countDownTimebg->setScaledContents(true);
    // Moves over the label fall through to this widget, so mouseMoveEvent can test the label's
    // geometry and show the arrow there.
    m_countDownTimebg->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (auto& digit : m_digits) {
        digit = new LedNumberView(this);
        digit->hide();
    }
    // The click is reported even when the panel has no address. Full screen is left only when
    // there is a page to open, and before it opens.
    m_skipAdview->setClickHandler([this] {
        if (m_hooks.skipPanelClicked) m_hooks.skipPanelClicked();
        const QUrl url = m_skipAdview->clickUrl();
        if (url.isEmpty()) return;
        if (m_hooks.isFullScreen && m_hooks.isFullScreen() && m_hooks.exitFullScreen) m_hooks.exitFullScreen();
        if (m_hooks.openUrl) m_hooks.openUrl(url);
    });
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("SKIPADVIEW_CLOSED"), this,
                                                    [this](const Notification&) { continueAd(); }, m_skipAdview);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &ADMaskView::refreshCountDownTime);
    m_startDelay.setSingleShot(true);
    m_startDelay.setInterval(kRefreshMs);
    connect(&m_startDelay, &QTimer::timeout, this, &ADMaskView::startTimer);
    resize(800, 450);
    // Qt holds back the resize event of a widget that is not yet visible, so the children are
    // placed directly here instead of waiting for resizeEvent.
    placeViews();
    QWidget::setVisible(false);
}

ADMaskView::~ADMaskView() {
    // The observer's lambda captures this, so the registration must end before the object does.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Places are 9 pixels apart, and fewer digits start further right to stay centred: 7 gives {7,
// 13}, 42 gives {4, 9}, {2, 18}, and 305 gives {3, 3}, {0, 12}, {5, 21}. Clamping happens on the
// 64-bit value before it is narrowed to int, so -5 shows 0 and 1200 shows 999.
QVector<ADMaskView::Digit> ADMaskView::digitsFor(qint64 seconds) {
    const int n = int(std::clamp<qint64>(seconds, 0, kMaxShownSeconds));
    if (n < 10) return {{n, 13}};
    if (n < 100) return {{n / 10, 9}, {n % 10, 18}};
    return {{n / 100, 3}, {(n / 10) % 10, 12}, {n % 10, 21}};
}

// Returns an empty URL when the target is no web address, or when there is a cookie but no usable
// account host. The second case does not fall back to the plain target. Callers test for empty
// before opening anything.
QUrl ADMaskView::skipPanelClickUrl(const QString& chosen, const std::optional<QString>& authCookie,
                                   const QString& accountHost) {
    const QUrl target = AdController::webAddress(chosen);
    if (!target.isValid()) return {};
    if (!authCookie) return target;
    // The cookie travels to the account service only, and only encrypted.
    QUrl account(accountHost);
    if (account.host().isEmpty()) return {};
    account.setScheme(QStringLiteral("https"));
    // Drops an explicit port, since one meant for plain http would not answer https; -1 means the
    // scheme's default.
    account.setPort(-1);
    // The path and query of the account host are dropped, leaving room for the relogin path. The
    // target is encoded because its own "?" and "&" would otherwise be read as parameters of the
    // relogin page.
    const QString text = account.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::StripTrailingSlash) +
                         QStringLiteral("/user/relogin.php?&openurl=") +
                         ServiceConfig::percentEncoded(target.toString(QUrl::FullyEncoded)) +
                         QStringLiteral("&authcookie=") + ServiceConfig::percentEncoded(*authCookie);
    // The text is already percent-encoded, so it is parsed as such. Strict mode turns malformed
    // text into an invalid URL, which becomes the empty one below.
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

void ADMaskView::requestResources() {
    const QUrl url = ServiceConfig::instance().url(
        QStringLiteral("resource"),
        QString::fromLatin1(kResourcePath) + ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey()));
    if (!url.isValid()) return;
    HttpRequest request = HttpRequest::uncachedGet(url, 10000);
    request.ignoreCache = true;
    HttpClient::shared().send(request, [this](const HttpResponse& reply) {
        if (reply.isHttpSuccess() && !reply.body.isEmpty()) resourcesArrived(reply.body);
    }, this);
}

// Broken JSON, a missing key or an empty "items" array needs no check of its own: each Qt step
// then yields an empty value, and both addresses fail the test below. Picture and link are handled
// independently, so either may arrive without the other.
void ADMaskView::resourcesArrived(const QByteArray& body) {
    const QJsonObject kvs = QJsonDocument::fromJson(body)
                                .object()
                                .value(QStringLiteral("items"))
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(QStringLiteral("kvs"))
                                .toObject();
    const QUrl picture = AdController::webAddress(kvs.value(QStringLiteral("picurl")).toString());
    if (picture.isValid()) {
        // The picture arrives later, when the panel may already be deleted; the guarded pointer is
        // then null and the reply is dropped.
        QPointer<SubAdView> panel = m_skipAdview;
        HttpClient::shared().send(HttpRequest::get(picture, 10000), [panel](const HttpResponse& reply) {
            if (!panel || !reply.isHttpSuccess()) return;
            QImage image;
            if (image.loadFromData(reply.body)) panel->setBkImage(image);
        }, this);
    }
    const QString url = kvs.value(QStringLiteral("url")).toString();
    if (AdController::webAddress(url).isValid()) {
        // The link is kept as it came, not in the form webAddress returned, and also stored so
        // that a later run has it before the service answers.
        m_skipAdUrl = url;
        if (m_defaults) m_defaults->setObject(url, kSkipUrlKey);
    }
}

// Measures from the right and bottom edges. At 800 x 450 the skip button starts at x 702, the
// countdown background at 658 and the details button at (676, 414). The digits come last because
// showDigits reads the background's new position.
void ADMaskView::placeViews() {
    const int w = width(), h = height();
    m_skipAdBtn->setGeometry(w - kSkipWidth - 10, 10, kSkipWidth, kButtonHeight);
    m_countDownTimebg->setGeometry(m_skipAdBtn->x() - 44, 10, 34, 24);
    m_seeDetails->setGeometry(w - 10 - kDetailsWidth, h - 12 - kButtonHeight, kDetailsWidth, kButtonHeight);
    relayoutSubview();
    showDigits(m_countDownTime);
}

void ADMaskView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeViews();
}

void ADMaskView::relayoutSubview() {
    m_skipAdview->setGeometry((width() - kPanelWidth) / 2, (height() - kPanelHeight) / 2, kPanelWidth, kPanelHeight);
}

QRect ADMaskView::countDownRegion() const {
    return QRect(width() - 130, 10, 30, 24);
}

// Fills the three views from the right. For 42 there are two digits, so first is 1: view 0 is
// hidden, view 1 takes digits[0] and view 2 takes digits[1].
void ADMaskView::showDigits(qint64 seconds) {
    const QVector<Digit> digits = digitsFor(seconds);
    const QPoint origin = m_countDownTimebg->pos();
    // The units are the last place, the hundreds the first.
    const int first = 3 - int(digits.size());
    for (int place = 0; place < 3; ++place) {
        LedNumberView* view = m_digits[size_t(place)];
        if (place < first) {
            view->hide();
            continue;
        }
        const Digit& d = digits[place - first];
        view->setNumber(d.digit);
        view->setGeometry(origin.x() + d.x, origin.y() + 6, kDigitWidth, kDigitHeight);
        view->show();
        view->raise();
        view->update();
    }
}

// Shows the caller's figure at once and leaves the hook unasked until the single-shot delay of 400
// ms ends. Any panel left open from before is closed.
void ADMaskView::initCountDownTime(qint64 seconds) {
    m_countDownTime = seconds;
    showDigits(seconds);
    m_startDelay.start();
    hideSubView(true);
}

void ADMaskView::startTimer() {
    if (m_timer.isActive()) return;
    // Started before the first refresh, because that refresh may find the countdown over and stop
    // the timer. In the other order the stop would be lost.
    m_timer.start();
    refreshCountDownTime();
}

// A missing hook counts as 0 and ends the polling. After that, nothing polls again until
// initCountDownTime restarts the delay.
void ADMaskView::refreshCountDownTime() {
    m_countDownTime = m_hooks.countDown ? m_hooks.countDown() : 0;
    if (m_countDownTime <= 0) {
        // The last digits drawn stay.
        m_timer.stop();
        return;
    }
    showDigits(m_countDownTime);
}

// Within this class the address decides just the cursor; the page itself is opened by the
// clickThrough hook. Call resetButton afterwards, or the details button keeps its old cursor.
void ADMaskView::setClickUrl(const QUrl& url) {
    m_clickUrl = AdController::webAddress(url.toString(QUrl::FullyEncoded));
}

void ADMaskView::resetButton() {
    m_seeDetails->setUseHandStyle(!m_clickUrl.isEmpty());
    m_seeDetails->setCursor(m_clickUrl.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// show(), hide() and setHidden() all end up in this virtual method, so stopping the timers here
// covers each of them. Showing again does not restart them; initCountDownTime does.
void ADMaskView::setVisible(bool visible) {
    QWidget::setVisible(visible);
    if (!visible) {
        m_startDelay.stop();
        m_timer.stop();
    }
}

void ADMaskView::hideSubView(bool hidden) {
    m_skipAdview->setHidden(hidden);
    // The digits raise themselves on every refresh, so the panel has to be lifted above its
    // siblings when it appears.
    if (!hidden) m_skipAdview->raise();
}

bool ADMaskView::isSubViewHidden() const {
    // isHidden() tells whether the panel itself was hidden; isVisible() would also be false
    // whenever the overlay or its window is not on screen.
    return m_skipAdview->isHidden();
}

// Does nothing while the panel is open. The address found is kept in m_skipAdUrl, so the fallback
// is built once and stays until the resource service supplies another. The cookie is asked for on
// each click, so signing in or out changes the next address.
void ADMaskView::skipAD() {
    if (!isSubViewHidden()) return;
    if (m_skipAdUrl.isEmpty()) {
        const QString remembered = m_defaults ? m_defaults->stringForKey(kSkipUrlKey) : QString();
        m_skipAdUrl = AdController::webAddress(remembered).isValid()
                          ? remembered
                          : (m_hooks.host ? m_hooks.host(QStringLiteral("vip")) : QString()) +
                                QStringLiteral("/order/preview.action");
    }
    const std::optional<QString> cookie = m_hooks.authCookie ? m_hooks.authCookie() : std::nullopt;
    m_skipAdview->setClickUrl(
        skipPanelClickUrl(m_skipAdUrl, cookie, m_hooks.host ? m_hooks.host(QStringLiteral("account")) : QString()));
    // The panel is 500 x 308. At a height of 389 it starts at y 40, below the top row ending at
    // 34, and ends at 348, above the details button at 353. In a smaller window the page opens
    // directly and the panel stays closed.
    if (width() > 500 && height() > 388) {
        if (m_hooks.skipPanelOpened) m_hooks.skipPanelOpened();
        m_skipAdBtn->update();
        return;
    }
    const QUrl url = m_skipAdview->clickUrl();
    if (!url.isEmpty() && m_hooks.openUrl) m_hooks.openUrl(url);
}

// Runs on the panel's closing notification and just passes it on; it does not hide the panel
// itself.
void ADMaskView::continueAd() {
    if (m_hooks.skipPanelClosed) m_hooks.skipPanelClosed();
}

void ADMaskView::seeDetailsClicked() {
    if (m_hooks.isFullScreen && m_hooks.isFullScreen() && m_hooks.exitFullScreen) m_hooks.exitFullScreen();
    if (m_hooks.clickThrough) m_hooks.clickThrough();
}

void ADMaskView::paintEvent(QPaintEvent*) {
    // Fully transparent: the picture shows through, the pointer is caught.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0));
}

void ADMaskView::mousePressEvent(QMouseEvent* e) {
    qCDebug(lcPlayer) << "transparent view mouse down";
    // An accepted press makes this widget the receiver of the matching release. If ignored, the
    // press would go on to the parent and mouseReleaseEvent would not follow.
    e->accept();
}

void ADMaskView::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    if (countDownRegion().contains(e->position().toPoint())) return;
    seeDetailsClicked();
}

void ADMaskView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (m_countDownTimebg->geometry().contains(p)) {
        setCursor(Qt::ArrowCursor);
    } else {
        setCursor(m_clickUrl.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
}
