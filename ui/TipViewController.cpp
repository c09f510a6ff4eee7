/*
 * Builds a small tip whose texts, links and size depend on its type, and carries out its clicks.
 * The first call of view() runs loadView, which makes the controls with the links and close button
 * hidden, then awakeFromNib, which lays out and shows those the type uses. The account links go
 * through openAccountPage, which opens the page, records the click and tells the delegate. The
 * import link and the close button reach only the delegate.
 */
#include "ui/TipViewController.h"

#include "foundation/AppGlobals.h"
#include "ui/DialogLabels.h"
#include "foundation/Extensions.h"
#include "foundation/ReloginAddress.h"
#include "foundation/ServiceConfig.h"
#include "ui/UiLog.h"
#include "foundation/UsageLogEvents.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"

#include <QApplication>
#include <QUrl>

namespace {

// The view as the interface description has it, before the type lays it out.
constexpr int kDefaultWidth = 245;
constexpr int kDefaultHeight = 50;

QFont systemFont12() { return DialogLabels::pixelFont(12); }

const QColor kLineColor = QColor::fromRgb(68, 68, 68);
const QColor kLinkColor = QColor::fromRgb(250, 110, 14);

}  // namespace

TipViewController::TipViewController(quint64 type, QObject* parent) : QObject(parent), m_type(type) {}

TipViewController::~TipViewController() {
    // Already null when a parent widget has deleted the view.
    if (m_view) delete m_view.data();
}

QWidget* TipViewController::view() {
    // A view deleted from outside leaves the pointer null, so the next call builds a new one.
    if (!m_view) {
        loadView();
        awakeFromNib();
    }
    return m_view;
}

void TipViewController::loadView() {
    auto* v = new QWidget();
    v->resize(kDefaultWidth, kDefaultHeight);
    v->setAttribute(Qt::WA_TranslucentBackground);
    m_view = v;

    m_backgroundImage = new QLabel(v);
    m_backgroundImage->setGeometry(v->rect());
    // Stretches the picture to the label, which awakeFromNib resizes with the view.
    m_backgroundImage->setScaledContents(true);
    m_backgroundImage->setPixmap(QPixmap::fromImage(loadImage(QStringLiteral("tipviewBackground"))));
    m_lineOne = new QLabel(v);
    m_lineTwo = new QLabel(v);
    for (QLabel* line : {m_lineOne.data(), m_lineTwo.data()}) line->setAttribute(Qt::WA_TranslucentBackground);

    // Made hidden; the layout shows the controls it sets up.
    m_closeButton = new ColorTextButton(v);
    m_loginHistory = new HoverUnderlineButton(v);
    m_modifyPassword = new HoverUnderlineButton(v);
    m_bindPhone = new HoverUnderlineButton(v);
    m_importTipBtn = new HoverUnderlineButton(v);
    for (QWidget* w : {static_cast<QWidget*>(m_closeButton.data()), static_cast<QWidget*>(m_loginHistory.data()),
                       static_cast<QWidget*>(m_modifyPassword.data()), static_cast<QWidget*>(m_bindPhone.data()),
                       static_cast<QWidget*>(m_importTipBtn.data())}) {
        w->hide();
    }
    connect(m_closeButton, &ColorTextButton::clicked, this, &TipViewController::closeButtonClicked);
    connect(m_loginHistory, &ColorTextButton::clicked, this, &TipViewController::loginHistoryClicked);
    connect(m_modifyPassword, &ColorTextButton::clicked, this, &TipViewController::modifyPasswordClicked);
    connect(m_bindPhone, &ColorTextButton::clicked, this, &TipViewController::bindPhoneClicked);
    connect(m_importTipBtn, &ColorTextButton::clicked, this, &TipViewController::importTipBtnClicked);
}

void TipViewController::setUpLink(HoverUnderlineButton* link, const QRectF& frame, const QString& title) {
    link->setGeometry(frame.toRect());
    link->setTitle(title);
    link->setFont(systemFont12());
    // Both colours are the same, so the text does not change colour under the pointer.
    link->setNormalColor(kLinkColor);
    link->setHoverColor(kLinkColor);
    link->show();
    link->raise();
}

void TipViewController::awakeFromNib() {
    QWidget* v = m_view;
    // Such a type shows only the default 245 x 50 background: the close button and the links stay
    // hidden.
    if (m_type > 2) return;  // any other type keeps the view as it is

    const bool accountTip = m_type == 0 || m_type == 1;
    // Sized first, since the background and the close button follow it: the button's left edge is
    // 245 - 9 - 4 = 232 for an account tip and 113 - 9 - 4 = 100 for the import tip.
    v->resize(accountTip ? 245 : 113, accountTip ? 50 : 30);
    m_backgroundImage->setGeometry(v->rect());
    // The tip's frames are top-down (its lines read from the top: line one,
    // then line two with the links), so they are used as Qt frames as given.

    m_closeButton->setGeometry(QRect(v->width() - 9 - 4, 10, 9, 8));
    m_closeButton->setNormalImageName(QStringLiteral("tipviewCloseNormal"));
    m_closeButton->setHoverImageName(QStringLiteral("tipviewCloseHover"));
    m_closeButton->setTitle(QString());
    m_closeButton->show();
    m_closeButton->raise();

    if (accountTip) {
        for (QLabel* line : {m_lineOne.data(), m_lineTwo.data()}) {
            line->setFont(systemFont12());
            QPalette p = line->palette();
            p.setColor(QPalette::WindowText, kLineColor);
            line->setPalette(p);
            line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        m_lineOne->setGeometry(QRect(47, 10, 182, 14));
        if (m_type == 0) {
            m_lineOne->setText(QStringLiteral("检测到您的帐号登录异常，请确认"));
            // Fills the gap between the two links: the first ends at 47 + 50 = 97, the second
            // starts at 124.
            m_lineTwo->setGeometry(QRect(97, 28, 28, 14));
            m_lineTwo->setText(QStringLiteral("，或"));
            setUpLink(m_loginHistory, QRectF(47, 29, 50, 14), QStringLiteral("登录记录"));
            setUpLink(m_modifyPassword, QRectF(124, 29, 50, 14), QStringLiteral("修改密码"));
        } else {
            m_lineOne->setText(QStringLiteral("为提高您的帐户安全性，保障会员"));
            m_lineTwo->setGeometry(QRect(47, 28, 86, 14));
            m_lineTwo->setText(QStringLiteral("权益，推荐立即"));
            // Line two ends at 47 + 86 = 133, so the link at 134 continues its sentence.
            setUpLink(m_bindPhone, QRectF(134, 29, 50, 14), QStringLiteral("绑定手机"));
        }
        m_lineOne->raise();
        m_lineTwo->raise();
    } else {
        // Replaces the background picture loadView has set; the hint needs no text lines, as the
        // link carries the words.
        m_backgroundImage->setPixmap(QPixmap::fromImage(loadImage(QStringLiteral("downloadImportTip"))));
        m_lineOne->hide();
        m_lineTwo->hide();
        setUpLink(m_importTipBtn, QRectF(6, 12, 90, 14), QStringLiteral("找不到离线视频?"));
    }
}

QString TipViewController::accountPageAddress(const QString& pagePath, const QString& authCookie) {
    const QString base = ServiceConfig::instance().host(QStringLiteral("account"));
    const QUrl baseUrl(base);
    // An address that does not parse, another scheme or a missing host gives an empty string, and
    // the cookie is then put into no address.
    if (!baseUrl.isValid() || baseUrl.scheme() != QLatin1String("https") || baseUrl.host().isEmpty()) return {};
    return QString::fromUtf8(ReloginAddress::make(base, base + pagePath, authCookie).toEncoded());
}

void TipViewController::openAccountPage(const QString& pagePath, const QString& tipKind, const QString& clickId,
                                        quint64 code) {
    QString cookie;
    // With no user or no cookie the value stays empty, and the address is still made.
    if (const auto user = currentUser()) cookie = user->authcookie().value_or(QString());
    const QString address = accountPageAddress(pagePath, cookie);
    // The address carries the cookie: only the page is logged.
    if (address.isEmpty()) {
        qCWarning(lcUi).noquote() << "account page not opened, the account service is not https:" << pagePath;
    } else {
        qCInfo(lcUi).noquote() << "opening account page" << pagePath;
        if (m_opener) m_opener(address);
        else Utils::openSafari(address);
    }
    // Recorded even when no page was opened. The pointer is loaded once, so the one tested is the
    // one called.
    if (UsageLogEvents* events = usageLogEvents.load()) events->sendAccountTipClickedLog(tipKind, clickId);
    // Last, because the owner may remove the tip in this call; nothing after it uses the object.
    if (m_delegate) m_delegate->actionType(code, this);
}

void TipViewController::closeButtonClicked() {
    if (m_delegate) m_delegate->closeButtonClicked(this);
}

void TipViewController::loginHistoryClicked() {
    // Both links of the type 0 tip report "118" and differ in the click id, "0" here and "1" for
    // the password page; the delegate tells them apart by 3 and 1.
    openAccountPage(QStringLiteral("/pages/secure/index.action"), QStringLiteral("118"), QStringLiteral("0"),
                    kLoginHistory);
}

void TipViewController::modifyPasswordClicked() {
    openAccountPage(QStringLiteral("/pages/secure/password/modify_pwd.action"), QStringLiteral("118"),
                    QStringLiteral("1"), kModifyPassword);
}

void TipViewController::bindPhoneClicked() {
    openAccountPage(QStringLiteral("/pages/secure/account/bind_phone.action"), QStringLiteral("117"),
                    QStringLiteral("0"), kBindPhone);
}

void TipViewController::importTipBtnClicked() {
    // No page and no click record: the owner alone acts on code 4.
    if (m_delegate) m_delegate->actionType(kImportTip, this);
}
