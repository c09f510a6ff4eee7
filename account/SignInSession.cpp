/*
 * Keeps the app-wide sign-in state in step with the account service, the credential store and the
 * user interface. A session starts from a remembered cookie, a notification or a fresh
 * registration; each path sets the current user's cookie and the signed-in flag and then asks for
 * the user's information, whose reply fills in the names and the membership. Store access runs on
 * a one-thread queue, while its results and the state changes belong to the main thread. Since
 * answers can arrive late, the store's result is matched against m_epoch and the information reply
 * against the current cookie. Hooks carry the effects outward and may be empty, so each is tested
 * before its call.
 */
#include "account/SignInSession.h"

#include "platform/Numbers.h"
#include "account/CredentialStore.h"
#include "account/UserInfoManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppLog.h"
#include "foundation/DataStorage.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"

#include <QJsonValue>
#include <QThreadPool>

#include <utility>

namespace {

constexpr int kCookieRequestTimeoutMs = 60 * 1000;
constexpr int kPhoneCheckDelayMs = 10 * 1000;
// The setting that holds the user's auto-login choice. login() and loginAction() write it,
// logout() and passwordModified() reset it to 0, and start-up and exit read it to decide whether
// the cookie may stay.
const char kAutoLoginKey[] = "ISAUTOLOGIN";

// A number, or a text read as a decimal integer; anything else 0.
qint64 integerOf(const QJsonValue& value) {
    if (value.isDouble()) return Numbers::integerOf<qint64>(value.toDouble()).value_or(0);
    if (value.isString()) return Utils::integerReading(value.toString());
    return 0;
}

// Lets the service send a field as text, number or boolean: a uid of 12345 becomes "12345", true
// becomes "1". Null, arrays, objects and absent fields give none, which the callers store as "no
// value" and not as an empty text.
std::optional<QString> textOf(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const auto n = Numbers::integerOf<qint64>(value.toDouble());
        return n ? std::optional<QString>(QString::number(*n)) : std::nullopt;
    }
    if (value.isBool()) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return std::nullopt;
}

// Installs a new user when there is none, so what callers set on the result is seen by the whole
// application.
std::shared_ptr<CurrentUserInfo> ensureCurrentUser() {
    std::shared_ptr<CurrentUserInfo> user = currentUser();
    if (!user) {
        user = std::make_shared<CurrentUserInfo>();
        setCurrentUser(user);
    }
    return user;
}

// A setting that cannot be read as a boolean counts as "do not remember".
bool remembersSession(const QVariant& stored) { return DataStorage::boolReading(stored).value_or(false); }

}  // namespace

SignInSession::SignInSession(DataStorage& settings, CredentialStore& credentials, UserInfoManager& accounts,
                             AccountSettings config, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_credentials(credentials),
      m_accounts(accounts),
      m_config(std::move(config)),
      m_storeQueue(std::make_unique<QThreadPool>()) {
    // One writer, in the order asked: a sign-out's removal never overtakes
    // the sign-in's store.
    m_storeQueue->setMaxThreadCount(1);
}

// Queued jobs hold plain pointers to the credential store and the settings, so they must finish
// before the owner can destroy those. Observing stops first, so that no notification queues
// another write during the wait.
SignInSession::~SignInSession() {
    NotificationCenter::defaultCenter().removeObserver(this);
    waitForStoreWrites();
}

void SignInSession::addNotifications() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(QStringLiteral("LOGINSUCCESS"), this, [this](const Notification& n) { login(n.userInfo); });
    center.addObserver(QStringLiteral("LOGOUT"), this, [this](const Notification&) { logout(); });
}

// Without an injected runner the job goes to the main thread's delayed dispatch. Jobs can outlive
// the session, so callers capture a QPointer and test it when the job runs.
void SignInSession::runLater(int ms, std::function<void()> job) {
    if (m_delayed) m_delayed(ms, std::move(job));
    else dispatchMainAfter(ms, std::move(job));
}

void SignInSession::callPage(const QString& function, const QVariantList& arguments) {
    if (m_hooks.callPage) m_hooks.callPage(function, arguments);
}

// The cookie is appended as the last query value, so `path` has to end with "authcookie=".
// Encoding keeps characters such as & or + in the cookie from changing the query.
QUrl SignInSession::cookieUrl(const QString& path, const QString& cookie) const {
    return m_config.secureUrl(path + ServiceConfig::percentEncoded(cookie));
}

// The job captures the store and not the session, so it never touches session members from the
// worker thread. Reads use this queue too, which places them in order with the writes.
void SignInSession::storeWrite(std::function<void(CredentialStore&)> write) {
    CredentialStore* store = &m_credentials;
    m_storeQueue->start([store, write = std::move(write)] { write(*store); });
}

void SignInSession::waitForStoreWrites() { m_storeQueue->waitForDone(); }

void SignInSession::rememberCookie(const QString& cookie) {
    storeWrite([cookie](CredentialStore& store) { store.storeCookie(cookie); });
}

void SignInSession::forgetCookie() {
    storeWrite([](CredentialStore& store) { store.removeCookie(); });
    // An older version's copy goes too; the settings file is rewritten only
    // when it holds one.
    const QString key = QStringLiteral("AUTHCOOKIE");
    if (m_settings.isItemValueExistsForKey(key)) m_settings.removeItemValueForKey(key);
}

// ---- Start-up ------------------------------------------------------------------------

void SignInSession::loadRememberedSession() {
    const std::optional<bool> reading = DataStorage::boolReading(m_settings.itemValueForKey(QString::fromLatin1(kAutoLoginKey)));
    autoLoginEnabled = reading.value_or(false);
    if (!autoLoginEnabled) {
        // Nothing of a session the user did not ask to keep is used or kept:
        // an older version's copy leaves the settings file without reaching the store.
        forgetCookie();
        return;
    }
    // One read of the store, on its queue; the check waits for its result.
    m_rememberedPending = true;
    // The worker only carries `self` along; it is tested back on the main thread, where the
    // session lives.
    QPointer<SignInSession> self(this);
    DataStorage* settings = &m_settings;
    // Taken before the read is queued, so that a sign-in or sign-out during the read shows as a
    // difference.
    const quint64 epoch = m_epoch;
    storeWrite([self, settings, epoch](CredentialStore& store) {
        const std::optional<QString> cookie = moveCookieFromSettings(*settings, store);
        dispatchMain([self, cookie, epoch] {
            if (self) self->onRememberedCookie(cookie, epoch);
        });
    });
}

void SignInSession::onRememberedCookie(const std::optional<QString>& cookie, quint64 epoch) {
    // The pending flag has to fall before the check below is called, or that check would only
    // postpone itself again. The wanted flag is taken and cleared even when the result is dropped.
    // For example, a read queued at epoch 0 is ignored once login() has raised the epoch to 1, and
    // the start-up check is dropped with it.
    m_rememberedPending = false;
    const bool checkWanted = std::exchange(m_checkWanted, false);
    // A sign-in or sign-out since start-up brought its own cookie.
    if (epoch != m_epoch) return;
    if (cookie) ensureCurrentUser()->setAuthcookie(*cookie);
    if (checkWanted) checkRememberedCookie();
}

void SignInSession::checkRememberedCookie() {
    if (m_rememberedPending) {
        m_checkWanted = true;
        return;
    }
    // The check is for the start-up session only: it does nothing when auto-login is off, when a
    // sign-in has already happened or when no cookie was found.
    if (!autoLoginEnabled || isSignedIn) return;
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    const QString cookie = user ? user->authcookie().value_or(QString()) : QString();
    if (cookie.isEmpty()) return;
    if (m_hooks.clearCookies) m_hooks.clearCookies();
    const QUrl url = cookieUrl(QStringLiteral("/apis/user/authlogin.action?authcookie="), cookie);
    QPointer<SignInSession> self(this);
    HttpClient::shared().send(HttpRequest::uncachedGet(url, kCookieRequestTimeoutMs),
                              [self, cookie](const HttpResponse& response) {
        // A failed transfer or an error status leaves the state as it was, so being offline at
        // start-up does not cost the user the remembered cookie.
        if (!self || !response.isHttpSuccess()) return;
        const std::optional<QJsonObject> reply = Utils::replyObject(response.body);
        qCInfo(lcApp) << "finally";
        if (!reply) return;
        const QString code = reply->value(QLatin1String("code")).toString();
        // Only "A00000" signs the user in. "P00104" lowers the flag but keeps the stored cookie
        // and the setting, whereas "A00005" goes through passwordModified(), which removes both
        // the cookie and the choice. Any other code changes nothing.
        if (code == QLatin1String("A00000")) {
            isSignedIn = true;
            if (self->m_hooks.mergePlayRecord) self->m_hooks.mergePlayRecord();
            self->callPage(QStringLiteral("setAuthCookie"), {cookie});
            QPointer<SignInSession> weak = self;
            // The flag set above is a precondition, as the request is not sent while signed out.
            // Both account checks wait 10 seconds after the information has arrived; login() runs
            // the first one at once and delays only the second.
            self->fetchInfoByAuthcookieCompletion([weak] {
                if (!weak) return;
                weak->runLater(kPhoneCheckDelayMs, [weak] {
                    if (!weak || !weak->m_hooks.judgeAccount) return;
                    weak->m_hooks.judgeAccount(1);
                    weak->m_hooks.judgeAccount(2);
                });
            });
            if (self->m_hooks.sendLoginLog) self->m_hooks.sendLoginLog(QStringLiteral("1"), QStringLiteral("0"));
            Q_EMIT self->sessionChanged();
        } else if (code == QLatin1String("P00104")) {
            isSignedIn = false;
            Q_EMIT self->sessionChanged();
        } else if (code == QLatin1String("A00005")) {
            self->passwordModified();
        }
    }, this);
}

// ---- Sign-in and sign-out ---------------------------------------------------------------

void SignInSession::login(const QVariantMap& userInfo) {
    // Makes a start-up read still under way stale, so the old cookie cannot replace the one set
    // below.
    ++m_epoch;
    isSignedIn = true;
    const std::shared_ptr<CurrentUserInfo> user = ensureCurrentUser();
    const QVariant cookieValue = userInfo.value(QStringLiteral("authcookie"));
    // An absent or null value means no cookie, while an empty text is kept as an empty cookie.
    // Neither of them is remembered further down.
    const std::optional<QString> cookie =
        cookieValue.isValid() && !cookieValue.isNull() ? std::optional<QString>(cookieValue.toString()) : std::nullopt;
    user->setAuthcookie(cookie);

    const QVariant autoLogin = userInfo.value(QStringLiteral("isAutoLogin"));
    // Stored as it came and not as a boolean; remembersSession() interprets it here and again at
    // exit.
    m_settings.setItemValue(autoLogin, QString::fromLatin1(kAutoLoginKey));
    // Remembered only when the user asked for it; otherwise an older
    // remembered cookie goes as well.
    if (remembersSession(autoLogin) && cookie && !cookie->isEmpty()) rememberCookie(*cookie);
    else forgetCookie();

    if (m_hooks.closeLoginWindow) m_hooks.closeLoginWindow();
    if (m_hooks.mergePlayRecord) m_hooks.mergePlayRecord();
    if (m_hooks.layoutTitleButtons) m_hooks.layoutTitleButtons();
    QPointer<SignInSession> weak(this);
    // The request takes its cookie from the current user and needs the signed-in flag, so it must
    // follow both assignments above. The completion is skipped when the request fails, and then
    // neither account check runs.
    fetchInfoByAuthcookieCompletion([weak] {
        if (!weak || !weak->m_hooks.judgeAccount) return;
        weak->m_hooks.judgeAccount(1);
        weak->runLater(kPhoneCheckDelayMs, [weak] {
            if (weak && weak->m_hooks.judgeAccount) weak->m_hooks.judgeAccount(2);
        });
    });
    if (m_hooks.sendLoginLog) m_hooks.sendLoginLog(m_loginFrom, userInfo.value(QStringLiteral("usertype")).toString());
    callPage(QStringLiteral("clientLogin"));
    callPage(QStringLiteral("setAuthCookie"), {cookie.value_or(QString())});
    Q_EMIT sessionChanged();
}

void SignInSession::logout() {
    ++m_epoch;
    if (!isUpgradedFromPre420) {
        // Has to run before the current user is dropped, because it asks whether that user is a
        // member. A member's stored value of 5 becomes 4; other values, and the settings of a user
        // who is no member, stay untouched.
        QVariantMap settings = downloadSettings();
        const std::shared_ptr<CurrentUserInfo> user = currentUser();
        const QVariant quality = settings.value(QStringLiteral("downloadBitStream"));
        if (quality.isValid() && quality.toLongLong() == 5 && user && user->isMember()) {
            settings.insert(QStringLiteral("downloadBitStream"), 4);
            setDownloadSettings(settings);
        }
    }
    // From here on, an information reply still on its way finds no current user and is discarded.
    setCurrentUser(nullptr);
    isSignedIn = false;
    m_settings.setItemValue(0, QString::fromLatin1(kAutoLoginKey));
    forgetCookie();
    callPage(QStringLiteral("setAuthCookie"), {QString()});
    if (m_hooks.setLoginButtonState) m_hooks.setLoginButtonState(false, QString(), QString(), QString());
    if (m_hooks.initVipEntryBtn) m_hooks.initVipEntryBtn();
    if (m_hooks.layoutTitleButtons) m_hooks.layoutTitleButtons();
    if (m_hooks.sendLogoutLog) m_hooks.sendLogoutLog();
    callPage(QStringLiteral("clientLogout"));
    if (m_hooks.logoutKrel) m_hooks.logoutKrel();
    if (m_hooks.hideAccountTip) m_hooks.hideAccountTip();
    Q_EMIT sessionChanged();
}

void SignInSession::passwordModified() {
    QPointer<SignInSession> self(this);
    // Everything happens in a later main-thread turn, because this is called from inside reply
    // handlers and the login window's hook returns only once the window has closed.
    dispatchMain([self] {
        if (!self) return;
        ++self->m_epoch;
        autoLoginEnabled = false;
        isSignedIn = false;
        self->m_settings.setItemValue(0, QString::fromLatin1(kAutoLoginKey));
        self->forgetCookie();
        // Listeners learn of the sign-out before the login window opens. The window comes last,
        // since the hook blocks until it closes and a new sign-in may have changed the state by
        // then; nothing here may touch the session after it.
        Q_EMIT self->sessionChanged();
        if (self->m_hooks.showLoginWindowFrom) self->m_hooks.showLoginWindowFrom(QStringLiteral("1"));
    });
}

void SignInSession::loginAction(const QString& authcookie) {
    // Follows the order of login(): epoch, cookie and flag first, then the request that depends on
    // them. It differs in running no account checks and in logging fixed values instead of
    // m_loginFrom.
    ++m_epoch;
    const std::shared_ptr<CurrentUserInfo> user = ensureCurrentUser();
    user->setAuthcookie(authcookie);
    isSignedIn = true;
    if (m_hooks.mergePlayRecord) m_hooks.mergePlayRecord();
    callPage(QStringLiteral("setAuthCookie"), {authcookie});
    fetchInfoByAuthcookie();
    if (m_hooks.sendLoginLog) m_hooks.sendLoginLog(QStringLiteral("1"), QStringLiteral("0"));
    // A new account is remembered, as its registration asks for auto-login.
    m_settings.setItemValue(QStringLiteral("1"), QString::fromLatin1(kAutoLoginKey));
    if (!authcookie.isEmpty()) rememberCookie(authcookie);
    callPage(QStringLiteral("clientLogin"));
    Q_EMIT sessionChanged();
}

void SignInSession::applicationWillTerminate() {
    // Reads the setting afresh and not autoLoginEnabled, which login() does not update: a user who
    // chose auto-login during this run would otherwise lose the cookie here.
    if (!remembersSession(m_settings.itemValueForKey(QString::fromLatin1(kAutoLoginKey)))) {
        forgetCookie();
        callPage(QStringLiteral("setAuthCookie"), {QString()});
    }
    // The removal above, or a sign-in's store just before exit, is only queued; without the wait
    // the process could end before it is carried out.
    waitForStoreWrites();
}

// ---- User information -------------------------------------------------------------------

void SignInSession::fetchInfoByAuthcookie() { fetchInfoByAuthcookieCompletion(nullptr); }

void SignInSession::fetchInfoByAuthcookieCompletion(std::function<void()> completion) {
    // When signed out, nothing is sent and `completion` is dropped without being called.
    if (!isSignedIn) return;
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    const QString cookie = user ? user->authcookie().value_or(QString()) : QString();
    const QUrl url = cookieUrl(QStringLiteral("/apis/user/info.action?authcookie="), cookie);
    QPointer<SignInSession> self(this);
    HttpClient::shared().send(HttpRequest::uncachedGet(url, kCookieRequestTimeoutMs),
                              [self, cookie, completion = std::move(completion)](const HttpResponse& response) {
        if (!self || !response.isHttpSuccess()) return;
        // The reply of a session that has ended since is not applied.
        const std::shared_ptr<CurrentUserInfo> now = currentUser();
        // Comparing cookies catches more than the flag does: if one account signs out and another
        // signs in while the request is under way, the flag is true again, but the cookies differ
        // and the first account's reply is ignored.
        if (!isSignedIn || !now || now->authcookie().value_or(QString()) != cookie) return;
        self->onUserInfoReply(response.body, completion);
    }, this);
}

void SignInSession::onUserInfoReply(const QByteArray& body, const std::function<void()>& completion) {
    const std::optional<QJsonObject> reply = Utils::replyObject(body);
    qCInfo(lcApp) << "finally";
    if (!reply) return;
    const QString code = reply->value(QLatin1String("code")).toString();
    if (code == QLatin1String("A00005")) {
        passwordModified();
        return;
    }
    if (code != QLatin1String("A00000")) return;
    const QJsonValue dataValue = reply->value(QLatin1String("data"));
    // Without a data object the user keeps all earlier values, and neither the hooks nor the
    // completion run.
    if (!dataValue.isObject()) {
        qCWarning(lcApp) << "exception error:" << "NSInvalidArgumentException" << "," << "data is not an object";
        return;
    }
    const QJsonObject data = dataValue.toObject();
    const std::shared_ptr<CurrentUserInfo> user = ensureCurrentUser();

    const QJsonValue vip = data.value(QLatin1String("velm_vip_info"));
    if (vip.isObject()) applyMembership(*user, vip.toObject());
    else user->setVipType(QStringLiteral("0"));

    const QJsonValue info = data.value(QLatin1String("userinfo"));
    if (info.isObject()) {
        const QJsonObject record = info.toObject();
        // A field missing from the record clears the earlier value, since textOf() gives none for
        // it.
        user->setNickName(textOf(record.value(QLatin1String("nickname"))));
        user->setAccount(textOf(record.value(QLatin1String("user_name"))));
        user->setUserId(textOf(record.value(QLatin1String("uid"))));
        user->setFaceImagePath(textOf(record.value(QLatin1String("icon"))));
        const QJsonValue phone = record.value(QLatin1String("phone"));
        // Three cases: an absent phone clears the number, a null or empty one keeps the number
        // already known, and any other value replaces it.
        if (phone.isUndefined()) user->setPhoneNumber(std::nullopt);
        else if (!phone.isNull() && !(phone.isString() && phone.toString().isEmpty())) user->setPhoneNumber(textOf(phone));
    }

    // The account list is updated before the button hook, which takes the local face file from the
    // remembered account.
    m_accounts.updateUserInfo(user->account(), user->nickName(), user->faceImagePath());
    if (m_hooks.layoutTitleButtons) m_hooks.layoutTitleButtons();
    if (m_hooks.setLoginButtonState) {
        const std::shared_ptr<UserInfo> remembered = m_accounts.currentUserInfo();
        m_hooks.setLoginButtonState(true, user->nickName().value_or(QString()),
                                    remembered ? remembered->faceImagePath().value_or(QString()) : QString(),
                                    user->faceImagePath().value_or(QString()));
    }
    if (m_hooks.initVipEntryBtn) m_hooks.initVipEntryBtn();
    if (m_hooks.loginKrel) m_hooks.loginKrel();
    Q_EMIT sessionChanged();
    // Runs last, so the account checks it starts see the new user information.
    if (completion) completion();
}

// ---- Membership --------------------------------------------------------------------------

QString SignInSession::vipTypeFor(const QJsonObject& record) {
    // Only status 1 can give a type other than "0". Types 1 and 3 need a surplus of at least 1 or
    // an empty text: status 1, type 3, surplus 5 gives "3", and type 1 with an empty surplus gives
    // "1". Type 4 has no such exception and needs the number, so a surplus of 0 gives "0". An
    // absent surplus counts as 0, not as empty.
    const qint64 type = integerOf(record.value(QLatin1String("vipType")));
    const qint64 status = integerOf(record.value(QLatin1String("status")));
    const QJsonValue surplusValue = record.value(QLatin1String("surplus"));
    const qint64 surplus = integerOf(surplusValue);
    const bool emptySurplus = surplusValue.isString() && surplusValue.toString().isEmpty();
    if (status != 1) return QStringLiteral("0");
    if ((type == 1 || type == 3) && (surplus >= 1 || emptySurplus)) return QString::number(type);
    if (type == 4 && surplus >= 1) return QStringLiteral("4");
    return QStringLiteral("0");
}

void SignInSession::applyMembership(CurrentUserInfo& user, const QJsonObject& record) {
    // Membership comes from "type", a different field from the "vipType" that vipTypeFor() reads,
    // so the two can disagree: type 1 with status 2 makes a member whose vipType is "0".
    user.setIsMember(integerOf(record.value(QLatin1String("type"))) != 0);
    user.setVipStatus(textOf(record.value(QLatin1String("status"))));
    user.setVipType(vipTypeFor(record));
}
