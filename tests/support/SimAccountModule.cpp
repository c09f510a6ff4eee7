/*
 * Plays the account side of the service for tests: password, QR-code and third-party sign-in,
 * registration, membership and single-video orders, with the pages and pictures that go with them.
 * A request enters through handle, which takes the mutex, answers simple endpoints itself and
 * passes the rest to the methods of Private; an empty result declines the request. Sign-ins,
 * orders and the tests' own setters meet in one set of maps, where a session is simply an
 * account's cookie string looked up again on each request. Passwords arrive encrypted with the
 * public key made in the constructor, so a client has to fetch that key before it can sign in or
 * register by password. Purchases and memberships written by the order pages are what
 * mayWatchInFull reads later.
 */
#include "tests/support/SimAccountModule.h"

#include "tests/support/SimAccountPages.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace {

// An Undefined data leaves the "data" key out altogether, while a JSON null would be written as
// null.
SimReply code(const QString& value, const QString& message = QString(), const QJsonValue& data = QJsonValue::Undefined) {
    QJsonObject reply{{"code", value}};
    if (!message.isEmpty()) reply.insert("msg", message);
    if (!data.isUndefined()) reply.insert("data", data);
    return SimReply::json(reply);
}

// The painter has to end before the image is saved, so that nothing is still painting on it when
// the PNG is encoded.
QByteArray pngOf(const QString& text, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Eleven digits starting with 1, so 13800000000 passes and 1380000000 does not.
bool validPhone(const QString& text) { return QRegularExpression("^(1)[0-9]{10}$").match(text).hasMatch(); }
bool validMail(const QString& text) { return QRegularExpression("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$").match(text).hasMatch(); }

}  // namespace

// The methods here take no lock themselves: the public methods of SimAccountModule lock the mutex
// first. The mutex is not recursive, so code in here must not call back into those public methods,
// or the thread would deadlock.
struct SimAccountModule::Private {
    mutable std::mutex mutex;
    // Owned here: made in the constructor and freed in the destructor.
    RSA* key = nullptr;
    QString publicPem;
    QMap<QString, Account> accounts;   // by name
    // Used as a set: each cookie is stored as its own value, and lookups test just the key.
    QMap<QString, QString> changed;    // cookies refused as from a changed password
    // Counted under the name as submitted, whether or not such an account exists; a successful
    // sign-in removes the entry.
    QMap<QString, int> failures;       // failed sign-ins by account
    // With 2, the first wrong password answers needcode 0, the second answers needcode 1, and the
    // third attempt must bring the picture code.
    int failuresBeforeCode = 2;
    QMap<QString, QString> tokens;     // token -> confirming account ("" until confirmed)
    QString lastToken;
    // The mobile app's sign-in with this computer's session: token -> the
    // session's cookie, and the tokens the app has asked about.
    QMap<QString, QString> optTokens;
    // A token missing here reads as false, so a fresh token counts as not yet opened by the app.
    QMap<QString, bool> optRequested;
    QString lastPassword;
    // One counter for new uids, "qr-" tokens and "opt-" tokens, raised before use: the first value
    // handed out is 5001, clear of the built-in uids 1001 and 1002.
    int nextId = 5000;
    QSet<QString> purchases;           // "<buyer>|<tvId>"

    // Turns a base64 RSA cipher text into the password. Nothing is returned when OpenSSL reports a
    // failure, and lastPassword then keeps its earlier value; an empty password is a valid result
    // and differs from that. Sign-in and registration both come through here, so lastPassword
    // changes even if the request is refused afterwards.
    std::optional<QString> decrypt(const QString& base64) {
        const QByteArray cipher = QByteArray::fromBase64(base64.toLatin1());
        // The plain text's length is unknown beforehand, so the buffer gets the full key size, 64
        // bytes for 512 bits, and is cut to n below. PKCS#1 padding takes at least 11 of them,
        // which limits a password to 53 bytes.
        QByteArray plain(RSA_size(key), '\0');
        const int n = RSA_private_decrypt(int(cipher.size()), reinterpret_cast<const unsigned char*>(cipher.constData()),
                                          reinterpret_cast<unsigned char*>(plain.data()), key, RSA_PKCS1_PADDING);
        if (n < 0) return std::nullopt;
        plain.truncate(n);
        lastPassword = QString::fromUtf8(plain);
        return lastPassword;
    }

    // Who buys: the signed-in account, else this device; empty for neither.
    QString buyer(const QString& cookie, const QString& deviceId) const {
        // The "uid:" and "device:" prefixes keep the two kinds of buyer apart in purchases;
        // mayWatchInFull builds the same strings, so both places must change together.
        if (const Account* a = byCookie(cookie)) return "uid:" + a->uid;
        return deviceId.isEmpty() ? QString() : "device:" + deviceId;
    }

    // The result points into the accounts map, so it may be used only while the mutex is held and
    // the map is not changed.
    const Account* byCookie(const QString& cookie) const {
        for (const Account& a : accounts) {
            // An empty cookie matches nobody, so a request without "authcookie" counts as signed
            // out even if a test added an account with no cookie.
            if (!cookie.isEmpty() && a.cookie == cookie) return &a;
        }
        return nullptr;
    }

    // Without an icon of its own an account gets one such as baseUrl + "/face/1001.png", which
    // handle answers with a drawn picture.
    QJsonObject userinfo(const Account& a, const QString& baseUrl) const {
        return QJsonObject{{"uid", a.uid}, {"nickname", a.nickname}, {"user_name", a.name},
                           {"icon", a.icon.isEmpty() ? baseUrl + "/face/" + a.uid + ".png" : a.icon},
                           {"phone", a.phone}};
    }

    // The shared answer of a password sign-in and of a confirmed QR token, so both give a client
    // the same fields.
    QJsonObject signedIn(const Account& a, const QString& baseUrl) const {
        return QJsonObject{{"authcookie", a.cookie}, {"userinfo", userinfo(a, baseUrl)}};
    }

    // "/apis/qrcode/opt/<step>": the panel's code for the mobile app.
    SimReply mobileSignIn(const QString& step, const QMap<QString, QString>& p) {
        // The normal order is gen_login_token, then request_login from the app, then
        // login_confirm, with is_login_requested polled in between. Only request_login works
        // without a session cookie.
        const QString token = p.value("token");
        if (step == "request_login.action") {
            // The mobile app opening the code's address.
            if (!optTokens.contains(token)) return code("P00501", "二维码已失效");
            optRequested[token] = true;
            return code("A00000");
        }
        const Account* a = byCookie(p.value("authcookie"));
        if (!a) return code("P00104", "用户未登录");
        // The token is tied to the cookie of the session that asked for it, and the later steps
        // compare against that cookie.
        if (step == "gen_login_token.action") {
            const QString fresh = "opt-" + QString::number(++nextId);
            optTokens.insert(fresh, a->cookie);
            return code("A00000", QString(), QJsonObject{{"token", fresh}});
        }
        // An unknown token yields an empty string here, and a cookie found by byCookie is never
        // empty, so unknown tokens and those of another session are refused alike.
        if (optTokens.value(token) != a->cookie) return code("P00501", "二维码已失效");
        if (step == "is_login_requested.action") {
            return optRequested.value(token) ? code("A00000") : code("A00001", "等待手机扫码");
        }
        // Confirming uses the token up, so a second confirm fails the check above. A confirm
        // before the app opened the code falls through to the refusal at the end, as does an
        // unknown step.
        if (step == "login_confirm.action" && optRequested.value(token)) {
            optTokens.remove(token);
            optRequested.remove(token);
            return code("A00000");
        }
        return code("P00501", "二维码已失效");
    }

    // "/apis/thirdparty/<page>": another service's sign-in and its callback.
    SimReply otherService(const QString& page, const QMap<QString, QString>& p) {
        // The sign-in page names the service in "type", the callback in "from"; a missing or
        // non-numeric value becomes 0.
        const int type = p.value(page == "login.action" ? "type" : "from").toInt();
        if (page == "login.action") {
            return SimReply::text(SimAccountPages::otherServiceSignIn(type), 200, "text/html; charset=utf-8");
        }
        if (page != "callback.action") return SimReply::text(SimAccountPages::refusedPage("页面不存在"), 404);
        // Each service number has one account: from=4 creates "thirdparty-4" on the first callback
        // and signs in to the same one afterwards.
        const QString name = "thirdparty-" + QString::number(type);
        if (!accounts.contains(name)) {
            // create returns a copy, so the reference is taken from the map entry; the nickname
            // set below would otherwise be lost.
            Account& a = accounts[name] = create(name, QString(), QString());
            a.nickname = "第三方用户" + a.uid;
        }
        const Account& a = accounts[name];
        return SimReply::text(SimAccountPages::otherServiceCallback(a.cookie, a.uid, a.nickname), 200,
                              "text/html; charset=utf-8");
    }

    // The relogin wrapper and the membership order pages.
    SimReply orderPages(const SimRequest& r) {
        if (r.path == "/user/relogin.php") {
            // The session of "authcookie" goes on to the page of "openurl"; the
            // simulator hands it over in the page's address instead of a cookie.
            QUrl target(r.params.value("openurl"));
            // A missing "openurl" gives an empty, invalid QUrl and ends here with a 400, as does
            // any path outside the three prefixes.
            if (!target.isValid() || (target.scheme() != "http" && target.scheme() != "https") ||
                (!target.path().startsWith("/order/") && !target.path().startsWith("/game/") &&
                 !target.path().startsWith("/u/"))) {
                return SimReply::text(SimAccountPages::refusedPage("链接无效"), 400, "text/html; charset=utf-8");
            }
            QUrlQuery query(target);
            // An "authcookie" already in the target is dropped first, so the page finds exactly
            // one, that of the current session.
            query.removeAllQueryItems("authcookie");
            // addQueryItem expects text that is already percent-encoded, so the decoded parameter
            // is encoded again before it goes in.
            query.addQueryItem("authcookie", QString::fromLatin1(QUrl::toPercentEncoding(r.params.value("authcookie"))));
            target.setQuery(query);
            SimReply moved = SimReply::text(QByteArray(), 302);
            moved.headers.insert("Location", target.toEncoded());
            return moved;
        }
        const QString cookie = r.params.value("authcookie");
        // Searched here rather than through byCookie because paying writes to the account, and
        // byCookie gives a const pointer.
        Account* a = nullptr;
        for (Account& each : accounts) {
            if (!cookie.isEmpty() && each.cookie == cookie) a = &each;
        }
        if (r.path == "/order/preview.action") {
            // Without a session both the nickname and the pay address are passed to the page as
            // empty strings.
            const QString pay = a ? "/order/pay.action?authcookie=" + QString::fromLatin1(QUrl::toPercentEncoding(cookie))
                                  : QString();
            return SimReply::text(SimAccountPages::orderPage(a ? a->nickname : QString(), pay), 200,
                                  "text/html; charset=utf-8");
        }
        if (r.path == "/order/vod.action" || r.path == "/order/vodpay.action") return videoOrder(r, cookie);
        if (r.path == "/order/pay.action") {
            if (!a) return SimReply::text(SimAccountPages::refusedPage("请先登录"), 403, "text/html; charset=utf-8");
            // An order that names no plan takes the first one; a plan id that matches none leaves
            // the pointer null and gets a 400.
            const QString planId = r.params.value("plan", QString::fromLatin1(SimAccountPages::plans().front().id));
            const SimAccountPages::Plan* plan = nullptr;
            for (const SimAccountPages::Plan& each : SimAccountPages::plans()) {
                if (planId == QLatin1String(each.id)) plan = &each;
            }
            if (!plan) return SimReply::text(SimAccountPages::refusedPage("没有这个套餐"), 400, "text/html; charset=utf-8");
            // Replaces the earlier membership instead of extending it: an account with 30 days
            // left ends up with just the plan's days. The status "1" is what mayWatchInFull tests.
            a->vipInfo = QJsonObject{
                {"vipType", "1"}, {"status", "1"}, {"surplus", QString::number(plan->days)}, {"type", "1"}};
            return SimReply::text(SimAccountPages::paidPage(a->nickname, QString::fromUtf8(plan->name)), 200,
                                  "text/html; charset=utf-8");
        }
        return SimReply::text(SimAccountPages::refusedPage("页面不存在"), 404, "text/html; charset=utf-8");
    }

    // One paid episode bought on its own, by whoever the order names.
    SimReply videoOrder(const SimRequest& r, const QString& cookie) {
        const QString tvId = r.params.value("tvid");
        const QString who = buyer(cookie, r.params.value("uuid"));
        const auto html = [](const QByteArray& page, int status = 200) {
            return SimReply::text(page, status, "text/html; charset=utf-8");
        };
        // An order needs a video and a buyer; a request with neither a known session nor a "uuid"
        // has no buyer.
        if (tvId.isEmpty() || who.isEmpty()) return html(SimAccountPages::refusedPage("链接无效"), 400);
        // The first page records nothing. It carries the order's parameters over into the pay
        // link, so the purchase is made only when vodpay.action is opened.
        if (r.path == "/order/vod.action") {
            QUrlQuery pay;
            for (const char* key : {"tvid", "albumid", "uuid", "authcookie"}) {
                if (r.params.contains(key)) {
                    pay.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(r.params.value(key))));
                }
            }
            return html(SimAccountPages::videoOrderPage("/order/vodpay.action?" + pay.toString(QUrl::FullyEncoded)));
        }
        // Stored for example as "uid:1001|42" or "device:abc|42"; as this is a set, paying twice
        // changes nothing.
        purchases.insert(who + "|" + tvId);
        return html(SimAccountPages::videoPaidPage());
    }

    // Stores the new account and returns a copy, with uid and cookie from the shared counter, such
    // as "5001" and "cookie-5001". An account already under that name would be replaced, so
    // callers check for one first.
    Account create(const QString& name, const QString& password, const QString& phone) {
        Account a;
        a.name = name;
        a.password = password;
        a.uid = QString::number(++nextId);
        a.cookie = "cookie-" + a.uid;
        a.nickname = "新用户" + a.uid;
        a.phone = phone;
        accounts.insert(name, a);
        return a;
    }
};

// Makes the key pair and its PEM text, then the two built-in accounts; no lock is needed as no
// other thread can know the object yet.
SimAccountModule::SimAccountModule() : d(std::make_unique<Private>()) {
    // A fresh 512-bit pair per simulator, like the service's own key size.
    BIGNUM* exponent = BN_new();
    BN_set_word(exponent, RSA_F4);
    d->key = RSA_new();
    RSA_generate_key_ex(d->key, 512, exponent, nullptr);
    BN_free(exponent);
    BIO* out = BIO_new(BIO_s_mem());
    // Writes the "BEGIN PUBLIC KEY" form (SubjectPublicKeyInfo), not the bare PKCS#1 "BEGIN RSA
    // PUBLIC KEY" one; a client's PEM reader has to expect this form.
    PEM_write_bio_RSA_PUBKEY(out, d->key);
    char* data = nullptr;
    // data points into the BIO's own memory, so the text is copied into publicPem before the BIO
    // is freed.
    const long size = BIO_get_mem_data(out, &data);
    d->publicPem = QString::fromLatin1(data, int(size));
    BIO_free(out);

    // handle uses this account's name as the default when token_login.action names none, so the
    // two must stay the same.
    Account demo;
    demo.name = "demo@ravlo.com";
    demo.password = "goodpass1";
    demo.cookie = "cookie-demo";
    demo.uid = "1001";
    demo.nickname = "演示用户";
    demo.phone = "13800000001";
    // Makes this account a member; the second built-in account is given no membership.
    demo.vipInfo = QJsonObject{{"vipType", "1"}, {"status", "1"}, {"surplus", "30"}, {"type", "1"}};
    d->accounts.insert(demo.name, demo);
    Account phone;
    phone.name = "13800000000";
    phone.password = "goodpass1";
    phone.cookie = "cookie-phone";
    phone.uid = "1002";
    phone.nickname = "手机用户";
    phone.phone = "13800000000";
    d->accounts.insert(phone.name, phone);
}

SimAccountModule::~SimAccountModule() { RSA_free(d->key); }

QString SimAccountModule::publicKeyPem() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->publicPem;
}

// An account with the same name is replaced.
void SimAccountModule::addAccount(const Account& account) {
    std::lock_guard<std::mutex> lock(d->mutex);
    d->accounts.insert(account.name, account);
}

// Returns a copy: changing it does not change the stored account, which takes another addAccount.
std::optional<SimAccountModule::Account> SimAccountModule::account(const QString& name) const {
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->accounts.contains(name)) return std::nullopt;
    return d->accounts.value(name);
}

// The account itself stays; authlogin and info answer A00005 for this cookie from now on.
void SimAccountModule::setPasswordChanged(const QString& cookie) {
    std::lock_guard<std::mutex> lock(d->mutex);
    d->changed.insert(cookie, cookie);
}

QString SimAccountModule::lastDecryptedPassword() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->lastPassword;
}

// With 0, even the first sign-in must bring the picture code.
void SimAccountModule::setFailuresBeforeCode(int failures) {
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failuresBeforeCode = failures;
}

// Lets a test stand in for the mobile app, with the same effect as token_login.action. False when
// the token or the account is unknown, and nothing changes then.
bool SimAccountModule::confirmToken(const QString& token, const QString& accountName) {
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->tokens.contains(token) || !d->accounts.contains(accountName)) return false;
    d->tokens[token] = accountName;
    return true;
}

// A membership opens every video, a purchase just its own. The device's purchases count for a
// signed-in user too, but one made while signed in is stored under the uid and does not open the
// video for the device after signing out.
bool SimAccountModule::mayWatchInFull(const QString& cookie, const QString& deviceId, const QString& tvId) const {
    std::lock_guard<std::mutex> lock(d->mutex);
    if (const Account* a = d->byCookie(cookie)) {
        if (a->vipInfo.toObject().value("status").toString() == "1") return true;
        if (d->purchases.contains("uid:" + a->uid + "|" + tvId)) return true;
    }
    return !deviceId.isEmpty() && d->purchases.contains("device:" + deviceId + "|" + tvId);
}

// Covers the tokens of qrcode/gen_login_token.action, not the "opt-" ones.
QString SimAccountModule::lastToken() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->lastToken;
}

std::optional<SimReply> SimAccountModule::handle(const SimRequest& request, const SimContext& context) {
    const QString& path = request.path;
    // Sorted out before the lock is taken, so requests for other paths never wait on this module.
    if (!path.startsWith("/apis/") && !path.startsWith("/face/") && !path.startsWith("/order/") &&
        !path.startsWith("/game/") && !path.startsWith("/u/") && path != "/user/relogin.php" &&
        path != "/register/protocol.php") {
        return std::nullopt;
    }
    // Held until the reply is built, so each request sees and changes the maps as one step.
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto& p = request.params;
    const auto html = [](const QByteArray& body, int status = 200) {
        return SimReply::text(body, status, "text/html; charset=utf-8");
    };
    if (path == "/register/protocol.php") return html(SimAccountPages::termsPage());
    // The game site and the personal centre, for the session's user.
    if (path.startsWith("/game/") || path.startsWith("/u/")) {
        if (path != "/game/" && path != "/u/") return html(SimAccountPages::refusedPage("页面不存在"), 404);
        const Account* a = d->byCookie(p.value("authcookie"));
        const QString nickname = a ? a->nickname : QString();
        return html(path == "/u/" ? SimAccountPages::personalCentre(nickname) : SimAccountPages::gameSite(nickname));
    }

    if (path.startsWith("/face/")) {
        if (path.endsWith(".png")) return SimReply::text(pngOf("face", 40, 40), 200, "image/png");
        return SimReply::text("no picture", 200, "text/plain");
    }
    if (path == "/apis/register/vcode.action") {
        // A missing, zero, negative or non-numeric size falls back to 86 by 30, as QImage cannot
        // make a picture without a positive size.
        return SimReply::text(pngOf(kImageCode, p.value("width").toInt() > 0 ? p.value("width").toInt() : 86,
                                    p.value("height").toInt() > 0 ? p.value("height").toInt() : 30),
                              200, "image/png");
    }
    // The remote-login query ("fields") is the core endpoint's.
    if (path == "/apis/user/info.action" && p.contains("fields")) return std::nullopt;
    if (path == "/apis/user/authlogin.action" || path == "/apis/user/info.action") {
        const QString cookie = p.value("authcookie");
        // Has to come before the account lookup: the cookie still belongs to an account, so the
        // request would otherwise succeed.
        if (d->changed.contains(cookie)) return code("A00005", "密码已修改，请重新登录");
        const Account* a = d->byCookie(cookie);
        if (!a) return code("P00104", "用户未登录");
        if (path == "/apis/user/authlogin.action") return code("A00000");
        QJsonObject data{{"userinfo", d->userinfo(*a, context.baseUrl)}};
        if (!a->vipInfo.isUndefined()) data.insert("velm_vip_info", a->vipInfo);
        return code("A00000", QString(), data);
    }
    if (path == "/apis/reglogin/pc_login.action") {
        if (request.method != "POST") return SimReply::text("method not allowed", 405);
        const QString name = p.value("email");
        const bool needsCode = d->failures.value(name) >= d->failuresBeforeCode;
        // A wrong or missing picture code counts as another failure and returns before the
        // password is decrypted, so lastPassword stays as it was.
        if (needsCode && p.value("vcode") != QLatin1String(kImageCode)) {
            d->failures[name] += 1;
            return code("P00107", "验证码错误", QJsonObject{{"needcode", 1}});
        }
        const std::optional<QString> password = d->decrypt(p.value("passwd"));
        if (!password) return code("P00100", "参数错误");
        // An unknown name and a wrong password give the same answer, and both are counted.
        if (!d->accounts.contains(name) || d->accounts.value(name).password != *password) {
            const int failures = ++d->failures[name];
            return code("P00117", "帐号或密码错误",
                        QJsonObject{{"needcode", failures >= d->failuresBeforeCode ? 1 : 0}});
        }
        d->failures.remove(name);
        return code("A00000", QString(), d->signedIn(d->accounts.value(name), context.baseUrl));
    }
    if (path == "/apis/qrcode/gen_login_token.action") {
        const QString token = "qr-" + QString::number(++d->nextId);
        // The empty value marks the token as known but unconfirmed; the polling below tells that
        // apart from a token that is not in the map at all.
        d->tokens.insert(token, QString());
        d->lastToken = token;
        return code("A00000", QString(), QJsonObject{{"token", token}});
    }
    if (path == "/apis/qrcode/is_token_login.action") {
        const QString token = p.value("token");
        if (!d->tokens.contains(token)) return code("P00501", "二维码已失效");
        const QString confirmed = d->tokens.value(token);
        if (confirmed.isEmpty()) return code("A00001", "等待确认");
        // The token stays in the map, so polling again after the confirmation returns the same
        // session.
        return code("A00000", QString(), d->signedIn(d->accounts.value(confirmed), context.baseUrl));
    }
    if (path == "/apis/qrcode/token_login.action") {
        // The mobile app opening the code's address confirms it for its account.
        const QString token = p.value("token");
        const QString name = p.value("account", QStringLiteral("demo@ravlo.com"));
        if (!d->tokens.contains(token) || !d->accounts.contains(name)) return code("P00501", "二维码已失效");
        d->tokens[token] = name;
        return code("A00000");
    }
    // 17 is the length of "/apis/qrcode/opt/" and also of "/apis/thirdparty/" below, leaving just
    // the step or page name.
    if (path.startsWith("/apis/qrcode/opt/")) return d->mobileSignIn(path.mid(17), p);
    if (path.startsWith("/apis/thirdparty/")) return d->otherService(path.mid(17), p);
    if (path == "/user/relogin.php" || path.startsWith("/order/")) return d->orderPages(request);
    if (path == "/apis/user/check_account.action") {
        const QString name = p.value("account");
        if (!validPhone(name) && !validMail(name)) return code("P00102", "帐号格式错误");
        // "data" is true when the name is already registered, false when it is free.
        return SimReply::json(QJsonObject{{"code", "A00000"}, {"data", d->accounts.contains(name)}});
    }
    if (path == "/apis/phone/send_cellphone_authcode_vcode.action") {
        if (!validPhone(p.value("cellphoneNumber"))) return code("P00102", "手机号码格式错误");
        if (p.value("vcode") != QLatin1String(kImageCode)) return code("P00107", "图片验证码错误");
        // Nothing is sent or stored; registration by phone compares against the fixed kSmsCode.
        return code("A00000");
    }
    if (path == "/apis/reglogin/pc_cellphone_reg.action" || path == "/apis/reglogin/pc_register.action") {
        if (request.method != "POST") return SimReply::text("method not allowed", 405);
        // Both registrations share the code below and differ in parameter names: by phone the name
        // is "cellphoneNumber" and the password "password", by mail "account" and "passwd".
        const bool phone = path.endsWith("pc_cellphone_reg.action");
        const QString name = phone ? p.value("cellphoneNumber") : p.value("account");
        const QString code6 = phone ? p.value("authCode") : p.value("vcode");
        // The checks before create matter, since it would overwrite an existing account of that
        // name.
        if (d->accounts.contains(name)) return code("P00105", "帐号已注册");
        if (phone ? !validPhone(name) : !validMail(name)) return code("P00102", "帐号格式错误");
        if (phone && code6 != QLatin1String(kSmsCode)) return code("P00107", "验证码错误");
        const std::optional<QString> password = d->decrypt(p.value(phone ? "password" : "passwd"));
        if (!password) return code("P00104", "密码无法识别，请重新输入");
        const Account a = d->create(name, *password, phone ? name : QString());
        // The new session travels in the redirect address, so the cookie is percent-encoded to
        // keep characters such as "&" from splitting the query.
        const QString redirect = context.baseUrl + "/welcome?from=reg&authcookie=" +
                                 QString::fromLatin1(QUrl::toPercentEncoding(a.cookie)) + "&uid=" + a.uid;
        return code("A00000", QString(), QJsonObject{{"redirect", redirect}});
    }
    // A path under the prefixes above that matched no endpoint is declined rather than answered
    // with a 404.
    return std::nullopt;
}

std::unique_ptr<SimModule> makeSimAccountModule() { return std::make_unique<SimAccountModule>(); }
