/*
 * Builds complete HTML pages as UTF-8 bytes for the caller to serve, keeping nothing between calls
 * but a constant table of plans. Each page function fills its own fragment of markup and hands it
 * to one shared frame, which adds the head, the style and an optional script. Text and addresses
 * from the caller are HTML-escaped where they enter the markup, since the frame passes the body on
 * as it is. The order pages carry the caller's payment address in a link, and the pages shown
 * after payment report back to the client over QWebChannel.
 */
#include "tests/support/SimAccountPages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// Only the title is escaped here: the body must arrive as finished markup and the script as plain
// JavaScript. The body is joined on after arg() has filled the title, so a "%1" left in someone's
// name is not taken for a placeholder.
QByteArray page(const QString& title, const QString& body, const QString& script = QString()) {
    QString html = QStringLiteral(
                       "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title>"
                       "<style>body{font-family:sans-serif;margin:24px;color:#333;background:#fff}"
                       "h1{font-size:20px}.plan{border:1px solid #ddd;border-radius:4px;padding:8px 12px;margin:8px 0}"
                       "label.plan{display:block;cursor:pointer}input:checked+.name{color:#45b000;font-weight:bold}"
                       ".price{color:#e2471d;font-weight:bold}a.button,button{display:inline-block;background:#45b000;"
                       "color:#fff;border:0;border-radius:4px;padding:8px 24px;font-size:14px;text-decoration:none}"
                       "</style></head><body>")
                       .arg(escaped(title)) +
                   body;
    if (!script.isEmpty()) html += QStringLiteral("<script>") + script + QStringLiteral("</script>");
    html += QStringLiteral("</body></html>");
    return html.toUtf8();
}

// The names are UTF-8 bytes, so callers convert them with fromUtf8. A null result means the type
// number is not supported and must be tested before converting.
const char* serviceName(int type) {
    switch (type) {
    case 29: return "微信";
    case 2: return "微博";
    case 4: return "QQ";
    case 1: return "百度";
    case 3: return "人人";
    case 30: return "小米";
    default: return nullptr;
    }
}

}  // namespace

namespace SimAccountPages {

// Built once on the first call, so the reference stays valid for callers to keep. orderPage()
// checks the first plan's button and takes front() for its link, so the list must never be empty.
const std::vector<Plan>& plans() {
    static const std::vector<Plan> all{{"month", "连续包月", 15, 31}, {"quarter", "季卡", 45, 92}, {"year", "年卡", 168, 366}};
    return all;
}

QByteArray otherServiceSignIn(int type) {
    const char* name = serviceName(type);
    // An unknown number such as 5 ends here with the refusal page, before the null name could be
    // used.
    if (!name) return refusedPage(QStringLiteral("不支持的登录方式"));
    const QString service = QString::fromUtf8(name);
    // Both placeholders are filled in one arg() call, each wherever it occurs: type 2 gives
    // "from=2&amp;type=2", which the browser reads as "from=2&type=2".
    return page(service + QStringLiteral("帐号登录"),
                QStringLiteral("<h1>使用%1帐号登录</h1><p>授权后将使用你的%1帐号登录视频服务。</p>"
                               "<p><a class=\"button\" id=\"authorize\" href=\"/apis/thirdparty/callback.action?"
                               "from=%2&amp;type=%2\">授权并登录</a></p>")
                    .arg(escaped(service), QString::number(type)));
}

QByteArray otherServiceCallback(const QString& cookie, const QString& uid, const QString& nickname) {
    // The nickname is percent-encoded, which leaves only ASCII, so fromLatin1 loses nothing; the
    // reader has to decode it again.
    const QJsonObject reply{
        {"code", "A00000"},
        {"data", QJsonObject{{"cookie_qencry", QJsonObject{{"value", cookie}}},
                             {"userinfo", QJsonObject{{"uid", uid},
                                                      {"nickname", QString::fromLatin1(
                                                                       QUrl::toPercentEncoding(nickname))}}}}}};
    // Escaping turns the JSON's quotes into entities, and the browser turns them back, so the text
    // of the page's body is exactly the JSON. Any other text added to the body would break a
    // client that parses it.
    return page(QStringLiteral("登录"), escaped(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))));
}

QByteArray orderPage(const QString& nickname, const QString& payPath) {
    const QString who = nickname.isEmpty() ? QStringLiteral("登录后开通会员")
                                           : QStringLiteral("为 %1 开通会员").arg(escaped(nickname));
    QString body = QStringLiteral("<h1>开通会员</h1><p id=\"who\">%1</p>").arg(who);
    // The plans are choices; the payment names the chosen one.
    for (std::size_t i = 0; i < plans().size(); ++i) {
        const Plan& plan = plans()[i];
        // Each fragment has its placeholders filled before it is appended, so the nickname already
        // in the body is never scanned by a later arg(). Only the first button gets " checked",
        // matching the plan the payment link starts with.
        body += QStringLiteral("<label class=\"plan\"><input type=\"radio\" name=\"plan\" value=\"%1\"%2>"
                               "<span class=\"name\">%3</span> <span class=\"price\">¥%4</span></label>")
                    .arg(QLatin1String(plan.id), i == 0 ? QStringLiteral(" checked") : QString(),
                         QString::fromUtf8(plan.name), QString::number(plan.price));
    }
    QString script;
    // With an empty payPath the plans are still listed, but there is neither a pay button nor a
    // script, as the script would find no "pay" element.
    if (!payPath.isEmpty()) {
        // The plan is added with "&", so payPath must already have a query: "/pay?c=x" becomes
        // "/pay?c=x&plan=month". The link names the first plan because the script acts only when
        // the choice changes.
        body += QStringLiteral("<p><a class=\"button\" id=\"pay\" href=\"%1&amp;plan=%2\">立即支付</a></p>")
                    .arg(escaped(payPath), QLatin1String(plans().front().id));
        // The script cuts the link at its first "&plan=" and adds the chosen id, so
        // "/pay?c=x&plan=month" turns into "/pay?c=x&plan=year". A payPath with a "&plan=" of its
        // own would lose everything from there on. The plain "&" is right here, since getAttribute
        // returns the address with its entities decoded.
        script = QStringLiteral(
            "var pay = document.getElementById('pay'); var base = pay.getAttribute('href').replace(/&plan=.*$/, '');"
            "document.querySelectorAll('input[name=plan]').forEach(function (r) {"
            "  r.addEventListener('change', function () {"
            "    if (r.checked) pay.setAttribute('href', base + '&plan=' + r.value);"
            "  });"
            "});");
    }
    return page(QStringLiteral("开通会员"), body, script);
}

QByteArray paidPage(const QString& nickname, const QString& planName) {
    // The client refreshes the member's information when told the purchase is
    // done; the close button ends the purchase window.
    const QString script = QStringLiteral(
        "if (typeof QWebChannel !== 'undefined' && typeof qt !== 'undefined' && qt.webChannelTransport) {"
        "  new QWebChannel(qt.webChannelTransport, function (channel) {"
        "    var h = channel.objects.JSHandler; if (!h) return;"
        "    if (h.closeBuyVipView) h.closeBuyVipView();"
        "    document.getElementById('close').addEventListener('click', function () {"
        "      if (h.closeBuyVIPWindow) h.closeBuyVIPWindow();"
        "    });"
        "  });"
        "}");
    // The page loads no QWebChannel script itself, so outside a host that provides one the typeof
    // tests fail quietly and only the text shows. closeBuyVipView is called as soon as the channel
    // opens, closeBuyVIPWindow only on a click; the two names differ in the case of "VIP" as well.
    return page(QStringLiteral("支付成功"),
                QStringLiteral("<h1 id=\"paid\">支付成功</h1><p>%1，%2会员已开通。</p>"
                               "<p><button id=\"close\" type=\"button\">关闭</button></p>")
                    .arg(escaped(nickname), escaped(planName)),
                script);
}

// Here payPath is the whole address: no plan is added and no script changes it.
QByteArray videoOrderPage(const QString& payPath) {
    return page(QStringLiteral("购买影片"),
                QStringLiteral("<h1>购买本片</h1><p>单片购买后可观看完整影片。</p>"
                               "<div class=\"plan\">单片 <span class=\"price\">¥5</span></div>"
                               "<p><a class=\"button\" id=\"pay\" href=\"%1\">立即购买</a></p>")
                    .arg(escaped(payPath)));
}

QByteArray videoPaidPage() {
    // The player plays on from where the preview stopped once told.
    const QString script = QStringLiteral(
        "if (typeof QWebChannel !== 'undefined' && typeof qt !== 'undefined' && qt.webChannelTransport) {"
        "  new QWebChannel(qt.webChannelTransport, function (channel) {"
        "    var h = channel.objects.JSHandler; if (h && h.vodSuccess) h.vodSuccess();"
        "  });"
        "}");
    // vodSuccess is called once the channel is open, without waiting for a click.
    return page(QStringLiteral("购买成功"), QStringLiteral("<h1 id=\"paid\">购买成功</h1><p>即将继续播放。</p>"), script);
}

// A page of the signed-in user's own (a guest when unknown): its heading,
// the user's line and its entries.
static QByteArray userPage(const QString& title, const QString& id, const QString& userLine,
                           const QStringList& entries, const QString& nickname) {
    const QString who = nickname.isEmpty() ? QStringLiteral("游客") : nickname;
    // Only the name is escaped; the title, id, user line and entries go in as markup. The user
    // line gets its name first, and the outer arg() fills its three places in one pass, so a "%1"
    // in the name stays as typed.
    QString body = QStringLiteral("<h1 id=\"%1\">%2</h1><p id=\"player\">%3</p>").arg(id, title, userLine.arg(escaped(who)));
    for (const QString& entry : entries) body += QStringLiteral("<div class=\"plan\">%1</div>").arg(entry);
    return page(title, body);
}

QByteArray gameSite(const QString& nickname) {
    return userPage(QStringLiteral("游戏中心"), QStringLiteral("game"), QStringLiteral("%1，欢迎来玩"),
                    {QStringLiteral("星际远航"), QStringLiteral("三国策略")}, nickname);
}

QByteArray personalCentre(const QString& nickname) {
    return userPage(QStringLiteral("个人中心"), QStringLiteral("centre"), QStringLiteral("%1"),
                    {QStringLiteral("播放记录"), QStringLiteral("我的收藏")}, nickname);
}

QByteArray termsPage() {
    return page(QStringLiteral("用户服务协议"),
                QStringLiteral("<h1 id=\"terms\">用户服务协议</h1>"
                               "<p>一、注册帐号即表示您同意本协议的全部条款。</p>"
                               "<p>二、请妥善保管帐号与密码，不要转借他人使用。</p>"
                               "<p>三、会员服务的内容与价格以开通页面所示为准。</p>"));
}

// Gives only the page; the HTTP status is the caller's to set.
QByteArray refusedPage(const QString& message) {
    return page(QStringLiteral("出错了"), QStringLiteral("<h1 id=\"refused\">%1</h1>").arg(escaped(message)));
}

}  // namespace SimAccountPages
