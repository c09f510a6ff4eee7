/*
 * Holds the state of the sign-in and registration windows and talks to the account service for
 * them. Typed text comes in through the field methods, buttons send requests, and the replies come
 * back as signals, an error tip or calls to the window hooks. Replies arrive late, so each request
 * remembers a counter: m_epoch, raised on closing, or m_qrEpoch, raised also for each new QR code;
 * a reply with an old value is dropped. The QR code and the SMS code share one countdown, so
 * starting either ends the other. A completed password or QR sign-in posts LOGINSUCCESS before the
 * user's details are updated, while a phone registration hands its cookie to the session.
 */
#include "account/LoginViewController.h"

#include "platform/Numbers.h"
#include "account/AccountCountdown.h"
#include "account/CheckPassword.h"
#include "account/QRCodeFetch.h"
#include "account/RSAEncrypt.h"
#include "account/SignInSession.h"
#include "account/UserInfoManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppLog.h"
#include "foundation/ServiceConfig.h"
#include "foundation/Utils.h"
#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <QPointer>
#include <QUrlQuery>

namespace {

// Applies to the password sign-in only; the registration form is sent without a time limit of its
// own.
constexpr int kLoginTimeoutMs = 30 * 1000;
// Outlives the controllers, so a new sign-in window can start with the account typed in the one
// before. Only typing in a sign-in window writes it; setText does not.
QString g_lastTypedAccount;

// One row for each tip type, found at index type - 1, so the order of the rows is part of their
// meaning: inserting one in the middle would renumber the types used as plain numbers throughout
// the methods below.
struct TipRow {
    const char* text;
    LoginViewController::Pane pane;
    LoginViewController::Field field;
};

// The error tip's types 1 to 11: default text, pane, field given the focus.
const TipRow kTipRows[] = {
    {"帐号已注册，请登录", LoginViewController::RegisterPane, LoginViewController::RegisterAccount},
    {"帐号格式错误", LoginViewController::RegisterPane, LoginViewController::RegisterAccount},
    {"验证码错误", LoginViewController::RegisterPane, LoginViewController::SmsCode},
    {"密码包含无效字符", LoginViewController::RegisterPane, LoginViewController::RegisterPassword},
    {"密码须为8-20位字母、数字或字符", LoginViewController::RegisterPane, LoginViewController::RegisterPassword},
    {"密码过于简单", LoginViewController::RegisterPane, LoginViewController::RegisterPassword},
    {"注册超时，请重试", LoginViewController::RegisterPane, LoginViewController::RegisterPassword},
    {"帐号或密码错误，请重试", LoginViewController::LoginPane, LoginViewController::LoginAccount},
    {"登录超时，请重试", LoginViewController::LoginPane, LoginViewController::LoginAccount},
    {"发送邮件失败", LoginViewController::RegisterPane, LoginViewController::RegisterPassword},
    {"", LoginViewController::RegisterPane, LoginViewController::NoField},
};

// Strips spaces and tabs at both ends and leaves other white space and inner blanks alone: " a b"
// followed by a tab gives "a b". In an all-blank text begin reaches end, and the result is empty.
QString trimmedOfSpacesAndTabs(const QString& text) {
    qsizetype begin = 0, end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin))) ++begin;
    while (end > begin && blank(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

// An absent and an empty value both become one space, the same filler the forms use for fields
// that have nothing to report.
QString orSpace(const std::optional<QString>& value) {
    return value && !value->isEmpty() ? *value : QStringLiteral(" ");
}

// Only the values are percent-encoded. The names go in as they are, so they must not contain
// characters such as "&" or "=".
QByteArray formBody(const QList<QPair<QString, QString>>& fields) {
    QStringList pairs;
    for (const auto& field : fields) pairs.append(field.first + QLatin1Char('=') + ServiceConfig::percentEncoded(field.second));
    return pairs.join(QLatin1Char('&')).toUtf8();
}

// Accepts a value sent either as text or as a number: "12" and 12 both give "12". A number that
// integerOf refuses, and any other JSON type, null included, gives no value.
std::optional<QString> textAt(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const auto n = Numbers::integerOf<qint64>(value.toDouble());
        return n ? std::optional<QString>(QString::number(*n)) : std::nullopt;
    }
    return std::nullopt;
}

QString enc(const QString& value) { return ServiceConfig::percentEncoded(value); }

}  // namespace

LoginViewController::LoginViewController(int windowType, AccountSettings settings, LoginIdentity identity,
                                         SignInSession* session, UserInfoManager* accounts, QObject* parent)
    : QObject(parent),
      m_windowType(windowType),
      m_settings(std::move(settings)),
      m_identity(std::move(identity)),
      m_session(session),
      m_accounts(accounts) {
    // Made once for each controller, so the image code's address and the forms sent later carry
    // the same value.
    m_qc005 = makeQC005(m_identity.deviceId, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    // The account typed earlier in this run comes back; a password never does.
    if (m_windowType == LoginWindowType) m_loginAccount = g_lastTypedAccount;
}

LoginViewController::~LoginViewController() {
    if (m_countdown) m_countdown->cancelTimer();
}

void LoginViewController::setCountdown(std::unique_ptr<AccountCountdown> countdown) {
    // The old countdown is stopped before it is replaced, so its ticks end with it. Passing null
    // is allowed: countdown() then makes the default one at the next use.
    if (m_countdown) m_countdown->cancelTimer();
    m_countdown = std::move(countdown);
}

AccountCountdown& LoginViewController::countdown() {
    if (!m_countdown) m_countdown = std::make_unique<SecondsCountdown>();
    return *m_countdown;
}

// Rounds to whole seconds: device "D" at 1700000000.4 gives "D_1700000000".
QString LoginViewController::makeQC005(const QString& deviceId, double secondsSince1970) {
    return deviceId + QStringLiteral("_") + QString::asprintf("%.0f", secondsSince1970);
}

QString LoginViewController::lastTypedAccount() { return g_lastTypedAccount; }

// ---- Fields ------------------------------------------------------------------------------

QString& LoginViewController::fieldRef(Field field) {
    // Fields without text, such as LoginArrow, share one scratch string that is emptied at each
    // access: reading them gives an empty text and what is written to them is lost.
    switch (field) {
    case LoginAccount: return m_loginAccount;
    case LoginPassword: return m_loginPassword;
    case LoginVerifyCode: return m_loginVerifyCode;
    case RegisterAccount: return m_registerAccount;
    case RegisterPassword: return m_registerPassword;
    case ImageCode: return m_imageCode;
    case SmsCode: return m_smsCode;
    default: m_none.clear(); return m_none;
    }
}

QString LoginViewController::fieldText(Field field) const { return const_cast<LoginViewController*>(this)->fieldRef(field); }

QString LoginViewController::text(Field field) const { return fieldText(field); }

// For changes made by the program. It announces the text every time and, unlike
// controlTextDidChange, applies no length limit, runs no strength check and does not touch the
// remembered account.
void LoginViewController::setText(Field field, const QString& text) {
    fieldRef(field) = text;
    if (field == LoginPassword) setLoginArrowEnabled(trimmedOfSpacesAndTabs(text).size() >= 6);
    Q_EMIT fieldTextChanged(field, text);
}

void LoginViewController::controlTextDidChange(Field field, const QString& typed) {
    // A text that is just the character U+0001 counts as empty.
    QString text = typed == QString(QChar(0x0001)) ? QString() : typed;
    if (field == LoginPassword && text.size() > kPasswordLimit) text.truncate(kPasswordLimit);
    if (field == LoginAccount && text.size() > kAccountLimit) text.truncate(kAccountLimit);
    // Stored before the checks below, because checkPasswordStrength reads the member and not an
    // argument.
    fieldRef(field) = text;
    // The view already shows what was typed, so it is told only when the text kept here differs
    // from that: cut to the limit or emptied.
    if (text != typed) Q_EMIT fieldTextChanged(field, text);
    if (field == LoginPassword) setLoginArrowEnabled(trimmedOfSpacesAndTabs(text).size() >= 6);
    if (field == RegisterPassword) checkPasswordStrength();
    if (field == SmsCode) checkCode();
    if (m_windowType == LoginWindowType) g_lastTypedAccount = m_loginAccount;
}

// Leaving the account field asks the service about the account; leaving the password field runs
// the local policy only. Neither runs on each keystroke.
void LoginViewController::controlTextDidEndEditing(Field field) {
    if (field == RegisterAccount) checkAccount();
    else if (field == RegisterPassword) checkPasswordValidate();
}

// Return walks through the form: in registration from account to password, image code, SMS code
// and then the registration itself; in sign-in from a non-blank account to the password, and from
// there to the attempt.
void LoginViewController::textFieldEnter(Field field) {
    switch (field) {
    case LoginAccount:
        if (!trimmedOfSpacesAndTabs(m_loginAccount).isEmpty()) requestFocus(LoginPassword);
        break;
    case LoginPassword:
        if (m_loginPassword.size() > 5) loginArrowClicked();
        break;
    case RegisterAccount: requestFocus(RegisterPassword); break;
    case RegisterPassword: requestFocus(ImageCode); break;
    case SmsCode: registerBtnClicked(); break;
    case LoginArrow: loginArrowClicked(); break;
    case ImageCode: requestFocus(SmsCode); break;
    default: break;
    }
}

void LoginViewController::textFieldTab(Field field) {
    switch (field) {
    case LoginAccount: requestFocus(LoginPassword); break;
    case LoginPassword:
        // The arrow is a stop only when the password is long enough to enable it, by the same
        // trimmed count of 6. Otherwise Tab goes straight back to the account, so focus does not
        // land on a disabled control.
        requestFocus(trimmedOfSpacesAndTabs(m_loginPassword).size() >= 6 ? LoginArrow : LoginAccount);
        break;
    case LoginArrow: requestFocus(LoginAccount); break;
    default: break;
    }
}

void LoginViewController::requestFocus(Field field) {
    if (field != NoField) Q_EMIT focusRequested(field);
}

void LoginViewController::setLoginArrowEnabled(bool enabled) {
    // Called on every keystroke in the password field, so the signal is sent only when the state
    // flips.
    if (m_loginArrowEnabled == enabled) return;
    m_loginArrowEnabled = enabled;
    Q_EMIT loginArrowEnabledChanged(enabled);
}

void LoginViewController::setLoginInFlight(bool inFlight) {
    if (m_loginInFlight == inFlight) return;
    m_loginInFlight = inFlight;
    Q_EMIT loginInFlightChanged(inFlight);
}

// ---- Error tip -------------------------------------------------------------------------------

void LoginViewController::updateErrorMessageTip(unsigned type, const std::optional<QString>& message,
                                                bool needLocation) {
    // Type 0 hides the tip. Its type and text stay in m_errorTip, so a reader has to look at shown
    // first.
    if (type == 0) {
        m_errorTip.shown = false;
        Q_EMIT errorTipChanged();
        return;
    }
    // A type beyond the table is ignored and leaves the current tip standing; the test also guards
    // the index below.
    if (type > std::size(kTipRows)) return;
    const TipRow& row = kTipRows[type - 1];
    // A given message replaces the row's default text, even when it is empty. Type 8 without a
    // message takes row 7: the wrong account or password text on the sign-in pane.
    m_errorTip = ErrorTip{true, type, message ? *message : QString::fromUtf8(row.text), row.pane};
    Q_EMIT errorTipChanged();
    if (needLocation) requestFocus(row.field);
}

void LoginViewController::updateErrorTipWithMessage(const std::optional<QString>& message, bool inLoginWindow) {
    // Without a message the tip on display stays as it is. With one, the type is 8 or 11 according
    // to the window, and focus does not move, unlike updateErrorMessageTip with needLocation set.
    if (!message) return;
    m_errorTip = ErrorTip{true, inLoginWindow ? 8u : 11u, *message, inLoginWindow ? LoginPane : RegisterPane};
    Q_EMIT errorTipChanged();
}

// ---- Password sign-in ------------------------------------------------------------------------

QVariantMap LoginViewController::signInResult(const QJsonObject& data, const QString& isAutoLogin,
                                              const QString& userType) {
    // Builds what LOGINSUCCESS carries. Keys absent from the reply are left out of the map, while
    // isAutoLogin and usertype are put in for every sign-in. The reply's "user_name" appears under
    // "userName", so listeners must look for the latter.
    QVariantMap result;
    const QJsonObject info = data.value(QLatin1String("userinfo")).toObject();
    auto put = [&result](const char* key, const QJsonValue& value) {
        if (!value.isUndefined()) result.insert(QString::fromLatin1(key), value.toVariant());
    };
    put("uid", info.value(QLatin1String("uid")));
    put("nickname", info.value(QLatin1String("nickname")));
    result.insert(QStringLiteral("isAutoLogin"), isAutoLogin);
    put("authcookie", data.value(QLatin1String("authcookie")));
    result.insert(QStringLiteral("usertype"), userType);
    put("userName", info.value(QLatin1String("user_name")));
    return result;
}

void LoginViewController::loginArrowClicked() {
    // One attempt at a time: a second click waits for the first's reply.
    if (m_loginInFlight || m_closed) return;
    // Copied because the field can be edited while the request is out; the reply must be matched
    // with the account that was sent.
    const QString account = m_loginAccount;
    if (m_loginPassword.isEmpty()) {
        // Type 8 would give the focus to the account field, so needLocation is false and the
        // password field is asked for separately.
        updateErrorMessageTip(8, QStringLiteral("请输入密码"), false);
        requestFocus(LoginPassword);
        return;
    }
    const std::optional<QString> password =
        RSAEncrypt::encryptPlainString(m_loginPassword, m_settings.publicKeyPem, RSAEncrypt::kPKCS1Padding);
    // The typed password goes as soon as it is encrypted (or refused).
    setText(LoginPassword, QString());
    if (!password) {
        updateErrorMessageTip(8, QStringLiteral("密码无法加密，请换一个密码"), false);
        requestFocus(LoginPassword);
        return;
    }
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("email"), account},
        {QStringLiteral("agenttype"), QStringLiteral("81")},
        {QStringLiteral("hid"), orSpace(m_identity.diskSerial)},
        {QStringLiteral("mac"), orSpace(m_identity.macAddress)},
        {QStringLiteral("port"), QStringLiteral("80")},
        {QStringLiteral("passwd"), *password},
        {QStringLiteral("imei"), QStringLiteral(" ")},
        {QStringLiteral("business"), QStringLiteral(" ")},
        {QStringLiteral("device_name"), QStringLiteral(" ")},
        {QStringLiteral("vcode"), m_showLoginVerifyCode ? m_loginVerifyCode : QStringLiteral(" ")},
        {QStringLiteral("device_id"), m_identity.deviceId},
        {QStringLiteral("QC005"), m_qc005},
        {QStringLiteral("textKey"), QStringLiteral("1")},
    };
    const QUrl url = m_settings.secureUrl(QStringLiteral("/apis/reglogin/pc_login.action"));
    qCInfo(lcApp).noquote() << "loginUrl=" + url.toString(QUrl::RemoveQuery);
    setLoginInFlight(true);
    // Travels with the request so that onLoginReply can tell a reply that belongs to a window
    // closed since.
    const quint64 epoch = m_epoch;
    HttpClient::shared().send(HttpRequest::formPost(url, formBody(fields), kLoginTimeoutMs),
                              [this, account, epoch](const HttpResponse& response) {
                                  onLoginReply(response, account, epoch);
                              },
                              this);
}

void LoginViewController::onLoginReply(const HttpResponse& response, const QString& account, quint64 epoch) {
    // Cleared before the test for a late reply, so that no outcome leaves the attempt marked as
    // running and the arrow refusing clicks.
    setLoginInFlight(false);
    if (!isLive(epoch)) return;
    if (response.transferFailed()) {
        qCWarning(lcApp).noquote() << "ERROR:" << response.errorString;
        // Every transfer failure is shown with the time-out text of type 9; the actual cause goes
        // to the log only.
        updateErrorMessageTip(9, std::nullopt, false);
        return;
    }
    const std::optional<QJsonObject> reply = Utils::replyObject(response.body);
    // A body that is not a JSON object, or has no "code", ends the attempt without changing the
    // tip.
    if (!reply || !reply->contains(QLatin1String("code"))) return;
    const QString code = reply->value(QLatin1String("code")).toString();
    const QJsonObject data = reply->value(QLatin1String("data")).toObject();
    if (code == QLatin1String("A00000")) {
        // The user type follows from how the account is written: "8" for a valid phone number, "0"
        // for anything else.
        const QString userType = Utils::validPhoneNumber(account) ? QStringLiteral("8") : QStringLiteral("0");
        const QVariantMap result = signInResult(data, m_autoLogin ? QStringLiteral("1") : QStringLiteral("0"), userType);
        const QJsonObject info = data.value(QLatin1String("userinfo")).toObject();
        // Taken out of the member before the post, since a listener may end this controller. The
        // guard turns null if the manager is destroyed as well.
        UserInfoManager* accounts = m_accounts;
        QPointer<UserInfoManager> guard(accounts);
        // The session may close this view's window at once.
        NotificationCenter::defaultCenter().post(QStringLiteral("LOGINSUCCESS"), nullptr, result);
        if (guard) guard->updateUserInfo(account, textAt(info, "nickname"), textAt(info, "icon"));
        return;
    }
    const std::optional<QString> message = textAt(*reply, "msg");
    qCWarning(lcApp).noquote() << "login error:" << code << "\nmsg=" << message.value_or(QString());
    updateErrorMessageTip(8, message, false);
    // The service can ask for an image code from now on. Once the field is shown, the next attempt
    // sends its text as vcode instead of a space.
    if (data.value(QLatin1String("needcode")).toInt() == 1) showLoginVerifyCode();
}

void LoginViewController::showLoginVerifyCode() {
    // The field is revealed and focused once. Later calls only fetch another image, as a refused
    // attempt needs a new code.
    if (!m_showLoginVerifyCode) {
        m_showLoginVerifyCode = true;
        Q_EMIT loginVerifyCodeShown();
        requestFocus(LoginVerifyCode);
    }
    setCodeImageURL(0);
}

QUrl LoginViewController::codeImageUrl(unsigned kind) const {
    // Kinds 0 and 1 name this controller by its QC005 value, the same one the sign-in form sends;
    // kind 2, used in registration, does without it. Any other kind gives an invalid address,
    // which setCodeImageURL drops.
    if (kind == 0 || kind == 1) {
        return m_settings.plainUrl(QStringLiteral("/apis/register/vcode.action?agenttype=81&QC005=") + enc(m_qc005) +
                                   QStringLiteral("&width=86&height=30"));
    }
    if (kind == 2) return m_settings.plainUrl(QStringLiteral("/apis/register/vcode.action?width=86&height=30"));
    return QUrl();
}

void LoginViewController::setCodeImageURL(unsigned kind) {
    const QUrl url = codeImageUrl(kind);
    // The address of a kind stays the same from call to call, so the signal itself is the request
    // for a new image: a receiver that skips an unchanged address would keep showing the old code.
    if (url.isValid()) Q_EMIT codeImageUrlChanged(kind, url);
}

// ---- QR code -----------------------------------------------------------------------------------

QString LoginViewController::qrSignInAddress(const QString& token) const {
    return m_settings.secureAccountHost() + QStringLiteral("/apis/qrcode/token_login.action?agenttype=81&Code_type=0&token=") +
           enc(token);
}

// Starts a round of the QR sign-in: the token's reply leads to generateQRCode, the fetched image
// to showQRCode, and that starts a countdown which calls this method again at 0.
void LoginViewController::updateQRCode() {
    if (m_closed) return;
    // Raised before the request goes out, so token replies, images and polls of the previous code
    // are dropped from here on.
    const quint64 epoch = ++m_qrEpoch;
    const QUrl url = m_settings.plainUrl(QStringLiteral("/apis/qrcode/gen_login_token.action?agenttype=81&device_name=") +
                                         enc(m_identity.deviceId));
    HttpClient::shared().send(HttpRequest::uncachedGet(url), [this, epoch](const HttpResponse& response) {
        if (m_closed || epoch != m_qrEpoch || !response.isHttpSuccess()) return;
        const std::optional<QJsonObject> reply = Utils::replyObject(response.body);
        if (!reply || reply->value(QLatin1String("code")).toString() != QLatin1String("A00000")) return;
        const std::optional<QString> token = textAt(reply->value(QLatin1String("data")).toObject(), "token");
        if (token && !token->isEmpty()) generateQRCode(*token);
    }, this);
}

void LoginViewController::generateQRCode(const QString& token) {
    m_qrToken = token;
    // Read and not raised: the image belongs to the round updateQRCode opened. If another round
    // starts, or the pane is left, before the image arrives, it is not shown.
    const quint64 epoch = m_qrEpoch;
    QRCodeFetch::fetch(m_settings, qrSignInAddress(token), kQRCodeRequestWidth, kQRCodeWidth, this,
                       [this, epoch](const QImage& image) {
                           if (!m_closed && epoch == m_qrEpoch) showQRCode(image);
                       });
}

void LoginViewController::showQRCode(const QImage& image) {
    m_qrImage = image;
    // Reset for each code shown; while it is true, queryQRcodeLogin sends no polls and ignores
    // replies.
    m_qrSucceeded = false;
    Q_EMIT qrCodeChanged();
    // Ends an SMS countdown too, as there is only one timer, and puts the SMS label and button
    // back to rest.
    cancelTimer();
    // The tick holds a weak pointer, so one that comes after the controller is gone does nothing.
    QPointer<LoginViewController> self(this);
    countdown().startTimer(kQRCodeSeconds, [self](int remaining) {
        if (self) self->weixinCount(remaining);
    });
}

// Runs on each tick, the first of them at once, and polls each time, so a scan is noticed within
// about a second. At 0 a new code is asked for, and its epoch retires the polls still out.
void LoginViewController::weixinCount(int remaining) {
    m_qrTip = QString::asprintf("%d", remaining) + QStringLiteral("秒后为您更新二维码");
    Q_EMIT qrCodeTipChanged(m_qrTip);
    queryQRcodeLogin();
    if (remaining == 0) updateQRCode();
}

void LoginViewController::queryQRcodeLogin() {
    if (m_closed || m_qrSucceeded || m_qrToken.isEmpty()) return;
    const quint64 epoch = m_qrEpoch;
    // The reply carries the cookie: over the secure host.
    const QUrl url = m_settings.secureUrl(QStringLiteral("/apis/qrcode/is_token_login.action?agenttype=81&token=") +
                                          enc(m_qrToken));
    HttpClient::shared().send(HttpRequest::uncachedGet(url), [this, epoch](const HttpResponse& response) {
        // Polls overlap: only the first success of the code shown counts.
        if (m_closed || epoch != m_qrEpoch || m_qrSucceeded || !response.isHttpSuccess()) return;
        const std::optional<QJsonObject> reply = Utils::replyObject(response.body);
        // Any other code means no sign-in with this token so far; the next tick simply asks again.
        if (!reply || reply->value(QLatin1String("code")).toString() != QLatin1String("A00000")) return;
        const QJsonValue dataValue = reply->value(QLatin1String("data"));
        if (!dataValue.isObject()) return;
        const QJsonObject data = dataValue.toObject();
        // Set before any signal or post, so that another overlapping reply, or a listener that
        // calls back into this object, finds the sign-in already counted.
        m_qrSucceeded = true;
        Q_EMIT qrLoginSucceeded();
        cancelTimer();
        const QJsonObject info = data.value(QLatin1String("userinfo")).toObject();
        // Taken before the posts, for the same reason as in onLoginReply: a listener may close the
        // window and end this controller.
        QPointer<UserInfoManager> accounts(m_accounts);
        NotificationCenter& center = NotificationCenter::defaultCenter();
        // A QR sign-in is reported as automatic ("1") and with user type "0", whatever the
        // auto-login choice of the password form.
        center.post(QStringLiteral("LOGINSUCCESS"), nullptr, signInResult(data, QStringLiteral("1"), QStringLiteral("0")));
        center.post(QStringLiteral("closeThirdpartyWindow"));
        if (accounts) accounts->updateUserInfo(textAt(info, "user_name"), textAt(info, "nickname"), textAt(info, "icon"));
    }, this);
}

// More than stopping the clock: it also hides and empties the countdown label and enables the SMS
// button. The QR code's methods call it too, so the SMS controls go back to rest whenever the
// shared timer is taken over.
void LoginViewController::cancelTimer() {
    if (m_countdown) m_countdown->cancelTimer();
    setCountDownLabel(false, QString());
    setPhoneMessageEnabled(true);
}

void LoginViewController::getPhoneMessageCountDownTime(int remaining) {
    // At the end the label is hidden with its last text kept, and the button can be used again.
    // Before that 59 is shown as "59s".
    if (remaining <= 0) {
        setCountDownLabel(false, m_countDownText);
        setPhoneMessageEnabled(true);
        return;
    }
    setCountDownLabel(true, QString::asprintf("%ds", remaining));
}

void LoginViewController::leaveQRPane() {
    // Raised so that a token or image still on its way cannot call showQRCode and start the
    // countdown again after the pane is left.
    ++m_qrEpoch;
    cancelTimer();
}

void LoginViewController::setPhoneMessageEnabled(bool enabled) {
    if (m_phoneMessageEnabled == enabled) return;
    m_phoneMessageEnabled = enabled;
    Q_EMIT phoneMessageEnabledChanged(enabled);
}

void LoginViewController::setCountDownLabel(bool shown, const QString& text) {
    if (m_countDownShown == shown && m_countDownText == text) return;
    m_countDownShown = shown;
    m_countDownText = text;
    Q_EMIT countDownLabelChanged(shown, text);
}

// ---- Registration --------------------------------------------------------------------------------

void LoginViewController::registerAccountClicked() {
    // The hooks are copied first: closing the window may end this controller, and m_hooks with it,
    // before the second call is made.
    const LoginViewHooks hooks = m_hooks;
    if (hooks.closeLoginWindow) hooks.closeLoginWindow();
    if (hooks.showRegisterWindow) hooks.showRegisterWindow();
}

void LoginViewController::loginBtnClicked() {
    // Copied for the same reason as in registerAccountClicked.
    const LoginViewHooks hooks = m_hooks;
    if (hooks.closeRegisterWindow) hooks.closeRegisterWindow();
    if (hooks.showLoginWindow) hooks.showLoginWindow();
}

void LoginViewController::findPasswordClicked() {
    if (m_hooks.openInBrowser) {
        m_hooks.openInBrowser(m_settings.plainUrl(QStringLiteral("/pages/secure/password/find_pwd_index.action?device_id=") +
                                                  enc(m_identity.deviceId)));
    }
}

void LoginViewController::readPolicy() {
    if (m_hooks.openInBrowser) m_hooks.openInBrowser(m_settings.plainUrl(QStringLiteral("/register/protocol.php")));
}

// The common path of the registration requests. onReply runs only if the window is still open, the
// HTTP status is a success and the body is a JSON object with a "code". In other cases the caller
// hears nothing, so it must not rely on onReply to undo a state set before sending.
void LoginViewController::sendForReply(const HttpRequest& request, const char* failureTag,
                                       std::function<void(const QJsonObject&)> onReply) {
    const quint64 epoch = m_epoch;
    const QString tag = QString::fromLatin1(failureTag);
    HttpClient::shared().send(request, [this, epoch, tag, onReply = std::move(onReply)](const HttpResponse& response) {
        // A window closed since: its late replies change nothing.
        if (!isLive(epoch)) return;
        if (!response.isHttpSuccess()) {
            qCWarning(lcApp).noquote() << tag << response.status << response.errorString;
            return;
        }
        const std::optional<QJsonObject> reply = Utils::replyObject(response.body);
        if (reply && reply->contains(QLatin1String("code"))) onReply(*reply);
    }, this);
}

// Used both when the account field is left and just before registering. The two callers read the
// same codes but differ in whether a tip moves the focus.
void LoginViewController::sendAccountCheck(std::function<void(const QJsonObject&)> onReply) {
    const QUrl url = m_settings.plainUrl(QStringLiteral("/apis/user/check_account.action?account=") + enc(m_registerAccount) +
                                         QStringLiteral("&agenttype=81"));
    sendForReply(HttpRequest::uncachedGet(url), "ERROR:", std::move(onReply));
}

void LoginViewController::checkAccount() {
    sendAccountCheck([this](const QJsonObject& reply) {
        const QString code = reply.value(QLatin1String("code")).toString();
        if (code == QLatin1String("A00000")) {
            const QJsonValue exists = reply.value(QLatin1String("data"));
            // With A00000, data says whether the account exists: true gives the "already
            // registered" tip. Otherwise a valid phone number clears the tip, and anything else is
            // shown as a format error.
            if (exists.isBool() && exists.toBool()) updateErrorMessageTip(1, std::nullopt, false);
            else if (Utils::validPhoneNumber(m_registerAccount)) updateErrorMessageTip(0, std::nullopt, false);
            else updateErrorMessageTip(2, std::nullopt, true);
            return;
        }
        // A refused account also ends a running countdown, so the SMS button can be used at once
        // for a corrected number.
        cancelTimer();
        if (code == QLatin1String("P00105")) updateErrorMessageTip(1, std::nullopt, false);
        else if (code == QLatin1String("P00102") || code == QLatin1String("P00402") || code == QLatin1String("P00100"))
            updateErrorMessageTip(2, std::nullopt, false);
    });
}

void LoginViewController::checkCode() {}

void LoginViewController::checkPasswordStrength() {
    // Level 0 is kept for an empty field, since getPasswordStrengthLevel gives at least 1. The
    // signal goes out only when the level changes, not on each keystroke.
    const unsigned level =
        m_registerPassword.isEmpty() ? 0 : CheckPassword::sharedCheckPassword().getPasswordStrengthLevel(m_registerPassword);
    if (level == m_strengthLevel) return;
    m_strengthLevel = level;
    Q_EMIT passwordStrengthLevelChanged(level);
}

void LoginViewController::checkPasswordValidate() {
    // A valid password gives type 0, which hides a tip left by an earlier check.
    updateErrorMessageTip(getResgisgerTipTypeByPassword(m_registerPassword), std::nullopt, false);
}

unsigned LoginViewController::getResgisgerTipTypeByPassword(const QString& password) const {
    return CheckPassword::tipTypeForValidity(CheckPassword::sharedCheckPassword().getPasswordTip(password));
}

void LoginViewController::getPhoneMessageClicked() {
    // Stops the QR code's or an earlier SMS countdown first. The button is disabled only once the
    // service has accepted the request, so a refusal leaves it ready for another try.
    cancelTimer();
    const QUrl url = m_settings.plainUrl(
        QStringLiteral("/apis/phone/send_cellphone_authcode_vcode.action?agenttype=81&requestType=1&cellphoneNumber=") +
        enc(m_registerAccount) + QStringLiteral("&serviceId=2&vcode=") + enc(m_imageCode));
    sendForReply(HttpRequest::uncachedGet(url), "ERROR:", [this](const QJsonObject& reply) {
        if (reply.value(QLatin1String("code")).toString() == QLatin1String("A00000")) {
            setPhoneMessageEnabled(false);
            QPointer<LoginViewController> self(this);
            countdown().startTimer(kSmsSeconds, [self](int remaining) {
                if (self) self->getPhoneMessageCountDownTime(remaining);
            });
            updateErrorMessageTip(0, std::nullopt, false);
            return;
        }
        // Type 11 has no text of its own, so the service's message is shown, or an empty tip when
        // there is none. The image code is renewed with it.
        updateErrorMessageTip(11, textAt(reply, "msg").value_or(QString()), false);
        setCodeImageURL(2);
    });
}

// Sends the present state whether or not it changed, so the view can call it to bring the button
// into line.
void LoginViewController::agreePolicy() { Q_EMIT registerEnabledChanged(m_agreement); }

void LoginViewController::setAgreementChecked(bool checked) {
    m_agreement = checked;
    agreePolicy();
}

void LoginViewController::registerBtnClicked() {
    // Return in the code field follows the button: no registration without the agreement.
    if (!m_agreement) return;
    if (m_registerAccount.trimmed().isEmpty()) {
        updateErrorMessageTip(2, std::nullopt, true);
        return;
    }
    // The account is checked again, as it may have been taken since the field was left. Only
    // A00000 without a data of true goes on to registerAction; the other codes handled here put
    // the focus on the account field.
    sendAccountCheck([this](const QJsonObject& reply) {
        const QString code = reply.value(QLatin1String("code")).toString();
        if (code == QLatin1String("A00000")) {
            const QJsonValue exists = reply.value(QLatin1String("data"));
            if (exists.isBool() && exists.toBool()) updateErrorMessageTip(1, std::nullopt, true);
            else registerAction();
        } else if (code == QLatin1String("P00105")) {
            updateErrorMessageTip(1, std::nullopt, true);
        } else if (code == QLatin1String("P00102") || code == QLatin1String("P00402")) {
            updateErrorMessageTip(2, std::nullopt, true);
        }
    });
}

void LoginViewController::registerAction() {
    const QString account = m_registerAccount;
    const unsigned tip = getResgisgerTipTypeByPassword(m_registerPassword);
    // Called for a valid password too: type 0 then removes the tip of an earlier attempt.
    updateErrorMessageTip(tip, std::nullopt, true);
    if (tip == 4 || tip == 5 || tip == 6) return;
    // Decides the form, the address and later the welcome step. It is handed on to the reply, so
    // an edit of the account field in the meantime cannot switch the path.
    const bool usingPhone = Utils::validPhoneNumber(account);
    const std::optional<QString> password =
        RSAEncrypt::encryptPlainString(m_registerPassword, m_settings.publicKeyPem, RSAEncrypt::kPKCS1Padding);
    if (!password) {
        updateErrorMessageTip(7, std::nullopt, true);
        return;
    }
    QList<QPair<QString, QString>> fields = {
        {QStringLiteral("agenttype"), QStringLiteral("81")},
        {QStringLiteral("hid"), orSpace(m_identity.diskSerial)},
        {QStringLiteral("mac"), orSpace(m_identity.macAddress)},
        {QStringLiteral("port"), QStringLiteral("80")},
        {QStringLiteral("imei"), QStringLiteral(" ")},
        {QStringLiteral("textKey"), QStringLiteral("1")},
    };
    // The two services name the same things differently: "password" and "authCode" for a phone
    // number, "passwd" and "vcode" otherwise. Only the second form carries QC005 and the device
    // id.
    if (usingPhone) {
        fields += {{QStringLiteral("cellphoneNumber"), account},
                   {QStringLiteral("password"), *password},
                   {QStringLiteral("authCode"), m_smsCode},
                   {QStringLiteral("gender"), QString()},
                   {QStringLiteral("uname"), QString()},
                   {QStringLiteral("serviceId"), QStringLiteral("2")}};
    } else {
        fields += {{QStringLiteral("account"), account},
                   {QStringLiteral("passwd"), *password},
                   {QStringLiteral("vcode"), m_smsCode},
                   {QStringLiteral("idcard"), QString()},
                   {QStringLiteral("realname"), QString()},
                   {QStringLiteral("QC005"), m_qc005},
                   {QStringLiteral("device_id"), m_identity.deviceId}};
    }
    const QUrl url = m_settings.secureUrl(usingPhone ? QStringLiteral("/apis/reglogin/pc_cellphone_reg.action")
                                                     : QStringLiteral("/apis/reglogin/pc_register.action"));
    sendForReply(HttpRequest::formPost(url, formBody(fields)), "register ERROR:",
                 [this, usingPhone](const QJsonObject& reply) { onRegisterReply(reply, usingPhone); });
}

void LoginViewController::onRegisterReply(const QJsonObject& reply, bool usingPhone) {
    const QString code = reply.value(QLatin1String("code")).toString();
    if (code == QLatin1String("A00000")) {
        const QJsonObject data = reply.value(QLatin1String("data")).toObject();
        // A success returns here, before the line at the end that marks the program signed out.
        // The cookie comes out of the redirect address and may be absent.
        registerSuccess(authcookieFromRedirect(data.value(QLatin1String("redirect")).toString()), usingPhone);
        return;
    }
    const std::optional<QString> message = textAt(reply, "msg");
    if (code == QLatin1String("P00105")) {
        updateErrorMessageTip(1, std::nullopt, true);
    } else if (code == QLatin1String("P00102") || code == QLatin1String("P00402")) {
        updateErrorMessageTip(2, std::nullopt, true);
    } else if (code == QLatin1String("P00104")) {
        // The service's own message is preferred; without one, type 5 falls back to its default
        // text about the length.
        updateErrorMessageTip(5, message, true);
    } else if (code == QLatin1String("P00107") || code == QLatin1String("P00405")) {
        updateErrorMessageTip(3, std::nullopt, true);
        // A new image code, as the wrong code may have been the image's.
        setCodeImageURL(2);
    } else {
        updateErrorTipWithMessage(message, false);
    }
    // A registration is a sign-in attempt: the one refused leaves the program signed out.
    isSignedIn = false;
}

// Cuts the text to what lies between "?" and "#", then decodes the value:
// "/p?authcookie=a%2Bb&x=1#top" gives "a+b". Without a "?" the whole text is read as a query. A
// missing and an empty cookie both give no value, so callers need only one test.
std::optional<QString> LoginViewController::authcookieFromRedirect(const QString& redirect) {
    QString query = redirect;
    const qsizetype mark = query.indexOf(QLatin1Char('?'));
    if (mark >= 0) query = query.mid(mark + 1);
    const qsizetype fragment = query.indexOf(QLatin1Char('#'));
    if (fragment >= 0) query.truncate(fragment);
    const QUrlQuery items(query);
    if (!items.hasQueryItem(QStringLiteral("authcookie"))) return std::nullopt;
    const QString cookie = items.queryItemValue(QStringLiteral("authcookie"), QUrl::FullyDecoded);
    if (cookie.isEmpty()) return std::nullopt;
    return cookie;
}

void LoginViewController::registerSuccess(const std::optional<QString>& cookie, bool usingPhone) {
    if (m_hooks.sendRegisterLog) m_hooks.sendRegisterLog(usingPhone ? QStringLiteral("2") : QStringLiteral("1"));
    showRegisterWelcome(cookie, usingPhone);
}

void LoginViewController::showRegisterWelcome(const std::optional<QString>& cookie, bool usingPhone) {
    // An account that is not a phone number gets the mail welcome and no sign-in, even if a cookie
    // came with the reply. The address is copied before the window closes, as the controller may
    // go with it.
    if (!usingPhone) {
        const LoginViewHooks hooks = m_hooks;
        const QString mail = m_registerAccount;
        if (hooks.closeRegisterWindow) hooks.closeRegisterWindow();
        if (hooks.showWelcomeWithMailAddress) hooks.showWelcomeWithMailAddress(mail);
        return;
    }
    // Without a cookie there is no session to start: the window stays open.
    if (!cookie) return;
    const QUrl url = m_settings.secureUrl(QStringLiteral("/apis/user/info.action?authcookie=") + enc(*cookie));
    // The cookie is captured by value, as the caller's reference ends long before the reply.
    // Nothing is closed and no session starts unless the user's details arrive with A00000.
    sendForReply(HttpRequest::uncachedGet(url), "showRegisterWelcome Error:", [this, cookie = *cookie](const QJsonObject& reply) {
        if (reply.value(QLatin1String("code")).toString() != QLatin1String("A00000")) return;
        const QJsonObject info = reply.value(QLatin1String("data")).toObject().value(QLatin1String("userinfo")).toObject();
        // Closing the window may end this controller: what follows uses copies.
        const LoginViewHooks hooks = m_hooks;
        QPointer<UserInfoManager> accounts(m_accounts);
        QPointer<SignInSession> session(m_session);
        // The order is fixed: the window closes, the details are stored, the welcome is shown with
        // the nickname, and the session signs in last.
        if (hooks.closeRegisterWindow) hooks.closeRegisterWindow();
        if (accounts) accounts->updateUserInfo(textAt(info, "user_name"), textAt(info, "nickname"), textAt(info, "icon"));
        if (hooks.showWelcomeWithNickName) hooks.showWelcomeWithNickName(textAt(info, "nickname").value_or(QString()));
        if (session) session->loginAction(cookie);
    });
}

void LoginViewController::loginAction(const QString& cookie) {
    if (m_session) m_session->loginAction(cookie);
}

// The flag stops new sign-in attempts, QR rounds and polls; the raised counters turn away replies
// already on their way. Both come before cancelTimer, whose signals may run other code.
void LoginViewController::windowWillClose() {
    m_closed = true;
    ++m_epoch;
    ++m_qrEpoch;
    cancelTimer();
}
