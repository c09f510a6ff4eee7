/*
 * Builds both faces of the panel in code and runs the exchange by which a scanned code signs a
 * phone in. updateQRCode asks for a token, generateQRCode has its image fetched, showQRCode starts
 * the countdown, and each tick passes through qrcodeCount to queryQRcodeLogin, whose success leads
 * to the question and then to confirmLogin. These requests share send, which drops late replies by
 * looking at m_epoch, m_bPersonView and m_confirmed. The countdown comes from outside, so
 * setCountdown has to be called before a code is shown, or no ticks follow.
 */
#include "account/windows/LoginUserInfoViewController.h"

#include "account/AccountCountdown.h"
#include "account/windows/AccountWindowsLog.h"
#include "account/windows/FacePicture.h"
#include "account/windows/LoginButton.h"
#include "foundation/AppGlobals.h"
#include "foundation/Extensions.h"
#include "foundation/ReloginAddress.h"
#include "foundation/ServiceConfig.h"
#include "foundation/ThemeManager.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"
#include "platform/Bundle.h"
#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"
#include "ui/DialogLabels.h"
#include "ui/GifView.h"
#include "ui/ModalRun.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTimer>

namespace {

// The panel's root: the background picture of the face on show.
class PanelView : public QWidget {
public:
    using QWidget::QWidget;
    // Keeps the path beside the decoded image so that backgroundPath can report it. The repaint is
    // only scheduled here, so two calls in a row cost one paint.
    void setBackgroundPath(const QString& path) {
        m_path = path;
        m_image = loadImage(path);
        update();
    }
    QString backgroundPath() const { return m_path; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Without a picture nothing is drawn, and the view stays see-through because awakeFromNib
        // sets WA_TranslucentBackground.
        if (m_image.isNull()) return;
        QPainter p(this);
        // The picture is stretched to the whole widget, 300 by 200, whatever its own proportions.
        p.drawImage(rect(), m_image);
    }

private:
    QString m_path;
    QImage m_image;
};

QFont systemFont12() { return DialogLabels::pixelFont(12); }

const QString kScanTip = QStringLiteral("使用沃澜星移动APP扫描同步登录");

// The membership site's home page identifiers of this client.
const char* const kVipCenterQuery = "?fc=9f12526711a151c1&platform=a4a0ed248b35e60c";

// The button becomes a child of `parent`, which deletes it; `frame` is in the parent's
// coordinates.
ColorTextButton* makeButton(QWidget* parent, const QRect& frame, const QString& title = QString()) {
    auto* b = new ColorTextButton(title, parent);
    b->setGeometry(frame);
    b->setFont(systemFont12());
    return b;
}

}  // namespace

LoginUserInfoViewController::LoginUserInfoViewController(AccountSettings settings, QString deviceId, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_deviceId(std::move(deviceId)) {
    // These defaults let the panel work before setHooks is called. setHooks replaces the whole
    // struct, so a caller that still wants them must fill them in again.
    m_hooks.openInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    m_hooks.clearCookies = [] { Utils::clearCookie(); };
    // Passing `this` as the timer's context drops the job if the controller is destroyed before
    // the time is up.
    m_hooks.runLater = [this](int ms, std::function<void()> job) { QTimer::singleShot(ms, this, std::move(job)); };
    awakeFromNib();
}

LoginUserInfoViewController::~LoginUserInfoViewController() {
    // The observer and the countdown both hold callbacks that capture `this`, so both are stopped
    // before the object goes.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_countdown) m_countdown->cancelTimer();
    // The view is created without a parent and so is deleted here. If a parent widget has already
    // destroyed it, the QPointer is null and the delete does nothing.
    delete m_view.data();
}

void LoginUserInfoViewController::setCountdown(std::unique_ptr<AccountCountdown> countdown) {
    // The old countdown is stopped before it is replaced. The new one stays idle until showQRCode
    // starts it.
    if (m_countdown) m_countdown->cancelTimer();
    m_countdown = std::move(countdown);
}

void LoginUserInfoViewController::setTheme(ThemeManager* theme) {
    // The theme is borrowed, not owned, and must outlive its use here. With null, initThemeStyle
    // keeps the colours and pictures set so far.
    m_theme = theme;
    initThemeStyle();
}

QString LoginUserInfoViewController::backgroundImagePath() const {
    // The cast holds because m_view is only ever given the PanelView made in awakeFromNib.
    auto* view = static_cast<PanelView*>(m_view.data());
    return view ? view->backgroundPath() : QString();
}

void LoginUserInfoViewController::awakeFromNib() {
    auto* view = new PanelView();
    view->resize(kWidth, kHeight);
    view->setAttribute(Qt::WA_TranslucentBackground);
    m_view = view;

    m_personalcenterView = new QWidget(view);
    m_personalcenterView->setGeometry(view->rect());
    m_qrcodeView = new QWidget(view);
    // Both faces cover the same rectangle, so one of them has to be hidden whenever the other
    // shows.
    m_qrcodeView->setGeometry(view->rect());

    QWidget* person = m_personalcenterView;
    m_userFaceView = makeButton(person, QRect(24, 24, 56, 56));
    m_faceImage = new QLabel(m_userFaceView);
    m_faceImage->setGeometry(m_userFaceView->rect());
    // The picture lies on top of the button; letting the mouse through is what makes a click on
    // the face reach the button.
    m_faceImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_nickName = makeButton(person, QRect(92, 30, 180, 20));
    m_vipIcon = makeButton(person, QRect(92, 56, 16, 16));
    // x is 300 - 18 - 16 = 266, which leaves 16 pixels to the right edge and mirrors the return
    // button at x 16 on the other face.
    m_qrcodeButton = makeButton(person, QRect(kWidth - 18 - 16, 14, 18, 18));
    m_divlineOne = new QLabel(person);
    m_divlineOne->setGeometry(20, 100, 260, 1);
    m_personalCenter = makeButton(person, QRect(20, 110, 80, 30), QStringLiteral("个人中心"));
    m_vipCenter = makeButton(person, QRect(110, 110, 80, 30), QStringLiteral("VIP会员"));
    m_gameCenter = makeButton(person, QRect(200, 110, 80, 30), QStringLiteral("游戏中心"));
    m_divlineTwo = new QLabel(person);
    m_divlineTwo->setGeometry(20, 150, 260, 1);
    m_logout = makeButton(person, QRect(20, 160, 260, 30), QStringLiteral("退出"));
    for (QLabel* line : {m_divlineOne.data(), m_divlineTwo.data()}) line->setScaledContents(true);

    QWidget* qr = m_qrcodeView;
    m_returnButton = makeButton(qr, QRect(16, 14, 18, 18));
    m_qrcodeImageView = new QLabel(qr);
    // Centred: (300 - 112) / 2 = 94. The label ends at y 132, 10 pixels above the countdown
    // caption.
    m_qrcodeImageView->setGeometry((kWidth - kQRCodeWidth) / 2, 20, kQRCodeWidth, kQRCodeWidth);
    m_qrcodeImageView->setAlignment(Qt::AlignCenter);
    m_updateTimeTip = makeButton(qr, QRect(20, 142, 260, 18));
    // This button and the next serve as plain captions: no click handler is connected to either.
    m_updateTimeTip->setUseHandStyle(false);
    m_scanAppTip = makeButton(qr, QRect(20, 164, 260, 18), kScanTip);
    m_scanAppTip->setUseHandStyle(false);
    // The animation is a child of the code's label and fills it, so it has to be hidden before the
    // code can be seen.
    m_gifView = new GifView(m_qrcodeImageView);
    m_gifView->setGeometry(m_qrcodeImageView->rect());
    m_gifView->setImage(AnimatedImage::fromFile(Bundle::main().pathForResource(QStringLiteral("images/greenloading.gif"))));

    // The face picture and the nickname of the last account, when there is one.
    m_userFaceView->setTitle(QString());
    connect(m_userFaceView, &ColorTextButton::clicked, this, &LoginUserInfoViewController::personalCenterClicked);
    connect(m_nickName, &ColorTextButton::clicked, this, &LoginUserInfoViewController::personalCenterClicked);
    connect(m_personalCenter, &ColorTextButton::clicked, this, &LoginUserInfoViewController::personalCenterClicked);
    connect(m_vipCenter, &ColorTextButton::clicked, this, &LoginUserInfoViewController::vipButtonClicked);
    connect(m_vipIcon, &ColorTextButton::clicked, this, &LoginUserInfoViewController::vipButtonClicked);
    connect(m_gameCenter, &ColorTextButton::clicked, this, &LoginUserInfoViewController::gameButtonClicked);
    connect(m_logout, &ColorTextButton::clicked, this, &LoginUserInfoViewController::loginOutButtonClicked);
    connect(m_qrcodeButton, &ColorTextButton::clicked, this, &LoginUserInfoViewController::showqrcodeView);
    connect(m_returnButton, &ColorTextButton::clicked, this, &LoginUserInfoViewController::showperosnalView);

    std::optional<QString> vipType;
    // With no current user the type stays empty, and badgeImageName picks the picture for that
    // case.
    if (const auto user = currentUser()) vipType = user->vipType();
    m_vipIcon->setNormalImageName(LoginButton::badgeImageName(vipType));
    m_vipIcon->setHoverImageName(LoginButton::badgeImageName(vipType));
    m_vipIcon->setTitle(QString());

    m_qrcodeButton->setTitle(QString());
    m_qrcodeButton->setNormalImageName(QStringLiteral("qrcodeLoginNormal"));
    m_qrcodeButton->setHoverImageName(QStringLiteral("qrcodeLoginHover"));
    m_returnButton->setTitle(QString());
    m_returnButton->setNormalImageName(QStringLiteral("returnNormal"));
    m_returnButton->setHoverImageName(QStringLiteral("returnHover"));

    m_qrcodeView->hide();
    m_loginInfoBk = QStringLiteral("loginInfoBk");
    m_loginqrcodeBk = QStringLiteral("loginqrcodeBk");
    view->setBackgroundPath(m_loginInfoBk);

    NotificationCenter::defaultCenter().addObserver(kThemeManagerShouldChangeTheme, this,
                                                    [this](const Notification&) { initThemeStyle(); });
    // Set before initThemeStyle, which chooses the background by this flag.
    m_bPersonView = true;
    initThemeStyle();
}

void LoginUserInfoViewController::setAccount(const QString& nickName, const QString& faceImagePath) {
    m_nickName->setTitle(nickName);
    m_faceImage->setPixmap(FacePicture::round(QImage(faceImagePath), m_faceImage->size()));
}

// Runs at construction, from setTheme and on each theme-change notification, so it must be
// repeatable and must work without a theme. In that case only the code's frame and the background
// are applied again, from the stored values.
void LoginUserInfoViewController::initThemeStyle() {
    if (m_theme) {
        ThemeManager& t = *m_theme;
        for (ColorTextButton* item : {m_personalCenter.data(), m_vipCenter.data(), m_gameCenter.data(), m_logout.data()}) {
            item->setNormalColor(t.colorForKey(QStringLiteral("LoginUserInfoNormal")));
            item->setHoverColor(t.colorForKey(QStringLiteral("LoginUserInfoHover")));
            item->setPushColor(t.colorForKey(QStringLiteral("LoginUserInfoSelected")));
        }
        m_qrcodeButton->setNormalImageName(t.imagePathForKey(QStringLiteral("LoginUserInfoFrontSwitchNormal")));
        m_qrcodeButton->setHoverImageName(t.imagePathForKey(QStringLiteral("LoginUserInfoFrontSwitchHover")));
        m_returnButton->setNormalImageName(t.imagePathForKey(QStringLiteral("LoginUserInfoBackSwitchNormal")));
        m_returnButton->setHoverImageName(t.imagePathForKey(QStringLiteral("LoginUserInfoBackSwitchHover")));
        m_loginInfoBk = t.imagePathForKey(QStringLiteral("LoginUserInfoBk"));
        m_loginqrcodeBk = t.imagePathForKey(QStringLiteral("LoginUserInfoCodeBK"));
        const QPixmap line = QPixmap::fromImage(t.imageForKey(QStringLiteral("LoginUserInfoDivline")));
        m_divlineOne->setPixmap(line);
        m_divlineTwo->setPixmap(line);
        const QColor nick = t.colorForKey(QStringLiteral("LoginUserInfoNickname"));
        m_nickName->setNormalColor(nick);
        m_nickName->setHoverColor(nick);
        const QColor tip = t.colorForKey(QStringLiteral("LoginUserInfoTip"));
        for (ColorTextButton* b : {m_updateTimeTip.data(), m_scanAppTip.data()}) {
            b->setNormalColor(tip);
            b->setHoverColor(tip);
        }
        // Kept in members because showQRCode and updateQRCode rebuild the label's style sheet
        // later without asking the theme.
        m_codeBroder = t.colorForKey(QStringLiteral("LoginUserInfocodeBroder"));
        m_codeContent = t.colorForKey(QStringLiteral("LoginUserInfocodeContent"));
    }
    // With the initial colours, 68 is hex 44 and 187 is hex bb, so this gives a #444444 border on
    // #bbbbbb.
    m_qrcodeImageView->setStyleSheet(QStringLiteral("QLabel { border: 2px solid %1; background: %2; }")
                                         .arg(m_codeBroder.name(), m_codeContent.name()));
    // Only the face on show gets its new background now; the other one's path waits in its member
    // until the faces switch.
    static_cast<PanelView*>(m_view.data())->setBackgroundPath(m_bPersonView ? m_loginInfoBk : m_loginqrcodeBk);
}

// ---- Pages ---------------------------------------------------------------------

QString LoginUserInfoViewController::authCookie() const {
    // Read anew for each address, so a change of user takes effect at once. No user and a user
    // without a cookie both give an empty string.
    const auto user = currentUser();
    return user ? user->authcookie().value_or(QString()) : QString();
}

// An empty host gives an empty URL, which openPage does not open. The page address is wrapped with
// the cookie into a relogin address on the account host; the two functions below follow the same
// scheme.
QUrl LoginUserInfoViewController::personalCenterUrl(const AccountSettings& settings, const QString& wwwHost,
                                                    const QString& cookie) {
    const QString www = ReloginAddress::secureHost(wwwHost);
    if (www.isEmpty()) return {};
    return ReloginAddress::make(settings.accountHost, www + QStringLiteral("/u/"), cookie);
}

QUrl LoginUserInfoViewController::vipCenterUrl(const AccountSettings& settings, const QString& vipHost,
                                               const QString& cookie) {
    const QString vip = ReloginAddress::secureHost(vipHost);
    if (vip.isEmpty()) return {};
    // The slash is added before the query because kVipCenterQuery starts with the question mark.
    return ReloginAddress::make(settings.accountHost, vip + QStringLiteral("/") + QLatin1String(kVipCenterQuery),
                                cookie);
}

QUrl LoginUserInfoViewController::gameCenterUrl(const AccountSettings& settings, const QString& gameHost,
                                                const QString& cookie) {
    const QString game = ReloginAddress::secureHost(gameHost);
    if (game.isEmpty()) return {};
    return ReloginAddress::make(settings.accountHost, game + QStringLiteral("/"), cookie);
}

// The panel is closed even when `url` is invalid; only the browser step is skipped then.
void LoginUserInfoViewController::openPage(const QUrl& url) {
    if (m_hooks.hidePanel) m_hooks.hidePanel();
    if (url.isValid() && m_hooks.openInBrowser) m_hooks.openInBrowser(url);
}

void LoginUserInfoViewController::personalCenterClicked() {
    openPage(personalCenterUrl(m_settings, ServiceConfig::instance().host(QStringLiteral("www")), authCookie()));
}

void LoginUserInfoViewController::vipButtonClicked() {
    openPage(vipCenterUrl(m_settings, ServiceConfig::instance().host(QStringLiteral("vip")), authCookie()));
}

void LoginUserInfoViewController::gameButtonClicked() {
    openPage(gameCenterUrl(m_settings, ServiceConfig::instance().host(QStringLiteral("game")), authCookie()));
}

void LoginUserInfoViewController::loginOutButtonClicked() {
    if (m_hooks.hidePanel) m_hooks.hidePanel();
    // The sign-out itself is left to the observers of this notification.
    NotificationCenter::defaultCenter().post(QStringLiteral("LOGOUT"));
}

// ---- Faces ---------------------------------------------------------------------

void LoginUserInfoViewController::showqrcodeView() {
    // The flag has to be false while the code is requested, since send drops replies that arrive
    // while the personal face is on.
    m_bPersonView = false;
    static_cast<PanelView*>(m_view.data())->setBackgroundPath(m_loginqrcodeBk);
    m_personalcenterView->hide();
    m_qrcodeView->show();
    updateQRCode();
}

void LoginUserInfoViewController::showperosnalView() {
    m_bPersonView = true;
    static_cast<PanelView*>(m_view.data())->setBackgroundPath(m_loginInfoBk);
    m_personalcenterView->show();
    m_qrcodeView->hide();
    ++m_epoch;  // replies for the code that showed are dropped
    // Clears a question left pending, which would otherwise keep queryQRcodeLogin from polling.
    m_asking = false;
    cancelTimer();
}

void LoginUserInfoViewController::cancelTimer() {
    if (m_countdown) m_countdown->cancelTimer();
}

bool LoginUserInfoViewController::isPolling() const { return m_countdown && m_countdown->isRunning(); }

// ---- Mobile-app sign-in -----------------------------------------------------------

void LoginUserInfoViewController::clearCookies() {
    if (m_hooks.clearCookies) m_hooks.clearCookies();
}

// Calls `onSuccess` only for a JSON object whose code is "A00000", and only if the panel is still
// in the state that sent the request. Everything else ends silently, so callers must not count on
// being called back.
void LoginUserInfoViewController::send(const QUrl& url, std::function<void(const QJsonObject&)> onSuccess) {
    clearCookies();
    // Taken at sending time and compared on arrival: a request sent at epoch 3 is dropped if
    // updateQRCode has meanwhile moved the panel to 4.
    const quint64 epoch = m_epoch;
    HttpClient::shared().send(
        HttpRequest::uncachedGet(url),
        [this, epoch, onSuccess = std::move(onSuccess)](const HttpResponse& response) {
            // A reply for a code no longer on show, or while the user is asked, is dropped.
            if (epoch != m_epoch || m_bPersonView || m_confirmed) return;
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
            const QJsonObject reply = doc.object();
            if (reply.value(QLatin1String("code")).toString() != QLatin1String("A00000")) return;
            onSuccess(reply);
        },
        this);
}

void LoginUserInfoViewController::updateQRCode() {
    // Must come before send, which captures the epoch: the new request then carries the new number
    // while replies to older ones no longer match.
    ++m_epoch;
    m_asking = false;
    cancelTimer();
    // The loading animation covers the emptied label until showQRCode gets an image.
    m_gifView->show();
    m_qrcodeImageView->setPixmap(QPixmap());
    m_updateTimeTip->setTitle(QString());
    m_qrcodeImageView->setStyleSheet(QStringLiteral("QLabel { border: 2px solid %1; background: %2; }")
                                         .arg(m_codeBroder.name(), m_codeContent.name()));
    // Both values go into one arg call on purpose. Percent-encoded text can contain sequences such
    // as "%2B", and a second, chained arg would take the "%2" in it for a place marker.
    const QUrl url = m_settings.secureUrl(
        QStringLiteral("/apis/qrcode/opt/gen_login_token.action?agenttype=81&device_name=%1&authcookie=%2")
            .arg(ServiceConfig::percentEncoded(m_deviceId), ServiceConfig::percentEncoded(authCookie())));
    send(url, [this](const QJsonObject& reply) {
        const QString token = reply.value(QLatin1String("data")).toObject().value(QLatin1String("token")).toString();
        if (!token.isEmpty()) generateQRCode(token);
    });
}

// Builds the text that goes into the code, not a request this class sends.
QString LoginUserInfoViewController::loginAddress(const QString& token) const {
    return m_settings.accountHost + QStringLiteral("/apis/qrcode/opt/request_login.action?agenttype=81&token=") +
           ServiceConfig::percentEncoded(token);
}

void LoginUserInfoViewController::generateQRCode(const QString& token) {
    // Stored before the image is fetched, because polling and confirming both read the token from
    // here.
    m_qrToken = token;
    if (!m_hooks.fetchQRCode) return;
    const quint64 epoch = m_epoch;
    // The hook may call back after the controller is gone, so the callback tests this guarded
    // pointer before it touches a member.
    QPointer<LoginUserInfoViewController> self(this);
    m_hooks.fetchQRCode(loginAddress(token), kQRCodeRequestWidth, [self, epoch, token](const QImage& code) {
        // Only the code of the token on show, while the QR face shows.
        if (self && epoch == self->m_epoch && !self->m_bPersonView && token == self->m_qrToken) self->showQRCode(code);
    });
}

void LoginUserInfoViewController::showQRCode(const QImage& image) {
    // A null image leaves the loading animation up and starts no countdown.
    if (image.isNull()) return;
    m_gifView->hide();
    // White takes the place of the theme's fill, so the dark parts of the code stand out.
    m_qrcodeImageView->setStyleSheet(
        QStringLiteral("QLabel { border: 2px solid %1; background: white; }").arg(m_codeBroder.name()));
    // 112 - 8 = 104: inside the 2-pixel border this leaves 2 pixels free on each side. The fast
    // transformation does not blend pixels, so the edges of the code stay hard.
    const int side = kQRCodeWidth - 8;
    m_qrcodeImageView->setPixmap(
        QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation)));
    cancelTimer();
    if (!m_countdown) return;
    m_countdown->startTimer(kQRCodeSeconds, [this](int remaining) { qrcodeCount(remaining); });
}

// Runs on each tick. At 37 it updates the caption and polls; at 0 it also asks for a new code,
// unless a sign-in request is already being decided.
void LoginUserInfoViewController::qrcodeCount(int remaining) {
    m_updateTimeTip->setTitle(QStringLiteral("%1秒后为您更新二维码").arg(remaining));
    queryQRcodeLogin();
    if (remaining == 0 && !m_asking) updateQRCode();
}

void LoginUserInfoViewController::queryQRcodeLogin() {
    // No poll while the user is being asked, after a confirmation, or before a first token has
    // come.
    if (m_asking || m_confirmed || m_qrToken.isEmpty()) return;
    const QUrl url = m_settings.secureUrl(
        QStringLiteral("/apis/qrcode/opt/is_login_requested.action?agenttype=81&token=%1&authcookie=%2")
            .arg(ServiceConfig::percentEncoded(m_qrToken), ServiceConfig::percentEncoded(authCookie())));
    // The reply's content is not read: passing the success check in send is itself the sign that a
    // phone has asked.
    send(url, [this](const QJsonObject&) {
        // Several polls may be in flight: the first request found is the one asked about.
        if (m_asking) return;
        // Stays true after a yes; only updateQRCode and showperosnalView clear it.
        m_asking = true;
        // The countdown must stand still during the question: a renewal would raise the epoch, and
        // the user's answer would then be discarded.
        cancelTimer();
        // The question runs its own modal loop: not inside the reply, and not
        // nested in another window's run. A sign-out meanwhile ends the panel.
        const quint64 epoch = m_epoch;
        QPointer<LoginUserInfoViewController> self(this);
        ModalRun::afterRuns(this, [this, self, epoch] {
            if (epoch != m_epoch || m_bPersonView) return;
            // A copy, so the function being run survives if the hooks are replaced or the
            // controller is destroyed during the question. A missing hook counts as a no.
            const auto ask = m_hooks.confirmMobileSignIn;
            const bool yes = ask && ask();
            // `self` is tested first because the other conditions read members, which are gone if
            // the panel was destroyed.
            if (!self || epoch != m_epoch || m_bPersonView) return;  // gone or left while asking
            if (yes) {
                confirmLogin();
            } else {
                updateQRCode();  // the refused code is not offered again
            }
        });
    });
}

// Confirms the token held in m_qrToken, which is still the one asked about, since a renewal would
// have changed the epoch and ended the path that leads here.
void LoginUserInfoViewController::confirmLogin() {
    if (m_confirmed) return;
    const QUrl url = m_settings.secureUrl(
        QStringLiteral("/apis/qrcode/opt/login_confirm.action?agenttype=81&token=%1&authcookie=%2")
            .arg(ServiceConfig::percentEncoded(m_qrToken), ServiceConfig::percentEncoded(authCookie())));
    send(url, [this](const QJsonObject&) {
        // Set only when the service has accepted, not on sending. From here on send drops further
        // replies and queryQRcodeLogin returns at once.
        m_confirmed = true;
        m_updateTimeTip->setTitle(QStringLiteral("手机已登录"));
        if (m_hooks.runLater) {
            // The caption stays readable for 3000 ms before the panel closes. hidePanel is looked
            // up when the time is up, so the hook set at that moment is the one called.
            m_hooks.runLater(kCloseAfterConfirmMs, [this] {
                if (m_hooks.hidePanel) m_hooks.hidePanel();
            });
        }
    });
}
