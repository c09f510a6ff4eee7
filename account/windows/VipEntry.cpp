/*
 * Keeps the membership button's title in step with the current user and turns a click into an
 * order page. The title is the only state between the two: a refresh writes it from the membership
 * type, and a click reads it back to choose the address and the click number for the usage log. A
 * theme change sets the font and colours, then refreshes, because the button's width depends on
 * its font.
 */
#include "account/windows/VipEntry.h"

#include "account/windows/AccountWindowsLog.h"
#include "foundation/AppGlobals.h"
#include "foundation/ReloginAddress.h"
#include "foundation/ServiceConfig.h"
#include "foundation/ThemeManager.h"
#include "foundation/UserInfo.h"
#include "logging/KWLog.h"

#include <QDesktopServices>
#include <QFontMetrics>

namespace {

// The order page's identifiers of this client, one tail per title.
const char* const kOpenTail = "?fc=9f12526711a151c1&platform=a4a0ed248b35e60c&pid=a0226bd958843452";
const char* const kRenewNowTail = "?fc=9f12526711a151c1&platform=a4a0ed248b35e60c&pid=a232698bebb30ebd";
const char* const kRenewTail = "?pid=a0226bd958843452&fc=9f12526711a151c1&platform=a4a0ed248b35e60c";

QString orderPage() {
    const QString vip = ReloginAddress::secureHost(ServiceConfig::instance().host(QStringLiteral("vip")));
    return vip.isEmpty() ? QString() : vip + QStringLiteral("/order/preview.action");
}

}  // namespace

VipEntry::VipEntry(QObject* parent) : QObject(parent) {
    m_button = new ColorTextButton(kOpen);
    m_button->resize(60, 30);
    connect(m_button, &ColorTextButton::clicked, this, &VipEntry::vipEntryBtnClicked);
    m_open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

// The button is made without a parent, but a widget it is placed in later may delete it first; the
// QPointer is then null and the delete does nothing.
VipEntry::~VipEntry() { delete m_button.data(); }

QString VipEntry::titleFor(bool hasUser, const std::optional<QString>& vipType, const QString& current) {
    if (!hasUser) return kOpen;
    // An absent type becomes an empty string, which matches no case below, so the title stays.
    // Type "4" gives kRenew, while "2" on a button showing kRenewNow leaves kRenewNow.
    const QString type = vipType.value_or(QString());
    if (type == QLatin1String("0")) return kOpen;
    if (type == QLatin1String("1") || type == QLatin1String("4")) return kRenew;
    if (type == QLatin1String("3")) return kRenewNow;
    return current;
}

std::optional<VipEntry::Page> VipEntry::pageFor(const QString& title, bool signedIn, const QString& authCookie) {
    const QString order = orderPage();
    if (order.isEmpty()) return std::nullopt;
    const QString account = ServiceConfig::instance().host(QStringLiteral("account"));
    auto relogin = [&](const char* tail, const char* click) -> std::optional<Page> {
        const QUrl url = ReloginAddress::make(account, order + QLatin1String(tail), authCookie);
        if (!url.isValid()) return std::nullopt;
        return Page{url, QString::fromLatin1(click)};
    };
    if (title == kOpen) {
        // Signed out, the plain order page opens, with no tail and no cookie.
        if (!signedIn) return Page{QUrl(order), QStringLiteral("1")};
        return relogin(kOpenTail, "2");
    }
    // A renewal title can still be showing after a sign-out; a click on it then opens nothing.
    if (!signedIn) return std::nullopt;
    if (title == kRenewNow) return relogin(kRenewNowTail, "3");
    if (title == kRenew) return relogin(kRenewTail, "4");
    return std::nullopt;
}

void VipEntry::initVipEntryBtn() {
    const auto user = currentUser();
    const QString title = titleFor(user != nullptr, user ? user->vipType() : std::nullopt, m_button->title());
    m_button->setTitle(title);
    // The width is the text's in the current font plus 8 pixels: a title measuring 52 gives a
    // button 60 wide.
    m_button->resize(QFontMetrics(m_button->font()).horizontalAdvance(title) + 8, 30);
    m_button->update();
}

void VipEntry::applyTheme(ThemeManager& theme) {
    m_button->setFont(theme.fontForKey(QStringLiteral("MainWindowVIPEntry")));
    m_button->setNormalColor(theme.colorForKey(QStringLiteral("MainWindowVipEntryNormal")));
    m_button->setHoverColor(theme.colorForKey(QStringLiteral("MainWindowVipEntryHover")));
    m_button->setPushColor(theme.colorForKey(QStringLiteral("MainWindowVipEntrySelected")));
    initVipEntryBtn();
}

void VipEntry::vipEntryBtnClicked() {
    if (m_hidePopups) m_hidePopups();
    QString cookie;
    if (const auto user = currentUser()) cookie = user->authcookie().value_or(QString());
    const auto page = pageFor(m_button->title(), isSignedIn.load(), cookie);
    // Without a page there is no log entry and no browser, though the pop-ups have already closed.
    if (!page) return;
    if (m_usageLog) m_usageLog->sendVipEntryLog(page->clickType);
    qCInfo(lcAccountWindows).noquote() << "membership page" << ReloginAddress::forLog(page->url);
    if (m_open) m_open(page->url);
}
