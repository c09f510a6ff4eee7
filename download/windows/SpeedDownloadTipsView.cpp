/*
 * Builds the web address behind a membership offer and paints three widgets: the tip holding that
 * offer, a four-step introduction and a plain page background. A click on the tip's link runs
 * openJoinVIPURL, which asks the pageToOpen callback for an address, hands it to openUrl and hides
 * the tip. The tip's text kind and its theme are set by separate calls in either order, because
 * each one picks the background from what the other stored. Painting reads only stored members, so
 * the setters finish with update().
 */
#include "download/windows/DownloadFonts.h"
#include "download/windows/SpeedDownloadTipsView.h"

#include "download/windows/DownloadThemeManager.h"
#include "download/windows/OfflineButtons.h"
#include "foundation/ServiceConfig.h"
#include "foundation/ThemeManager.h"
#include "platform/NotificationCenter.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace SpeedUpLink {

// The arguments go into one arg() call, which fills the placeholders in a single pass. Chained
// calls would take an encoded byte such as %20 in an earlier value for a placeholder. StrictMode
// turns a malformed host into an invalid QUrl instead of a repaired one.
QUrl orderPage(const QString& vipHost, const Offer& offer) {
    return QUrl(vipHost + QStringLiteral("/order/preview.action?pid=%1&platform=%2&fc=%3")
                              .arg(ServiceConfig::percentEncoded(offer.pid),
                                   ServiceConfig::percentEncoded(offer.platform),
                                   ServiceConfig::percentEncoded(offer.fc)),
                QUrl::StrictMode);
}

QUrl pageToOpen(const QString& vipHost, const QString& accountHost, const std::optional<QString>& authcookie,
                const Offer& offer) {
    // The order address is encoded twice, once by toEncoded and again as a parameter, so its own ?
    // and & stay inside openurl.
    const QUrl order = orderPage(vipHost, offer);
    const QUrl account(accountHost);
    // QUrl lower-cases the scheme while parsing, so an account host written with HTTPS passes as
    // well.
    if (!authcookie || authcookie->isEmpty() || account.scheme() != QLatin1String("https") || account.host().isEmpty())
        return order;
    return QUrl(accountHost + QStringLiteral("/user/relogin.php?&openurl=%1&authcookie=%2")
                                  .arg(ServiceConfig::percentEncoded(QString::fromUtf8(order.toEncoded())),
                                       ServiceConfig::percentEncoded(*authcookie)),
                QUrl::StrictMode);
}

}  // namespace SpeedUpLink

namespace {


}  // namespace

SpeedDownloadTipsView::SpeedDownloadTipsView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    m_joinVIP = new ColorTextButton(QStringLiteral("加入VIP会员"), this);
    m_joinVIP->setFont(pixelFont(12));
    m_joinVIP->hide();
    connect(m_joinVIP, &ColorTextButton::clicked, this, [this] { openJoinVIPURL(); });
    // Only openUrl gets a default. Until pageToOpen is set, a click on the link just hides the
    // tip.
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void SpeedDownloadTipsView::setShowTextType(unsigned type) {
    // The type is unsigned, so a negative argument wraps to a large value and is dropped here too,
    // leaving the current text in place.
    if (type > 2) {
        update();
        return;
    }
    m_currentType = type;
    if (type == 2) {
        m_part1 = QStringLiteral("试用VIP会员加速特权，每周只有一次机会哦");
        m_part2.clear();
        m_joinVIP->hide();
        m_backgroundImage = m_singleLineBg;
    } else {
        m_part1 = type == 0 ? QStringLiteral("试用加速中，") : QStringLiteral("本周试用机会已经用完，");
        m_part2 = type == 0 ? QStringLiteral("永久享用此特权") : QStringLiteral("永久享用加速特权");
        const QFontMetricsF fm(pixelFont(12));
        const QSizeF size(fm.horizontalAdvance(m_joinVIP->title()) + 2, fm.height());
        m_joinVIP->setNormalColor(m_joinColor);
        m_joinVIP->setHoverColor(m_joinColor);
        // The link sits on the bottom line, measured from the height at this moment: at height 40
        // with a 16-pixel font its top is 40 - 2 - 16 = 22. A later resize does not move it until
        // this method runs again.
        m_joinVIP->setGeometry(QRect(QPoint(2, int(height() - 2 - size.height())), size.toSize()));
        m_joinVIP->show();
        m_backgroundImage = m_twoLineBg;
    }
    update();
}

void SpeedDownloadTipsView::changeThemeStyle(const DownloadThemeManager& t) {
    m_twoLineBg = t.speedDownloadTipsBgImg;
    m_singleLineBg = t.speedDownloadTipsSingleBgImg;
    // Chosen again from the current type, since m_backgroundImage is a copy and would otherwise
    // keep the old theme's picture.
    m_backgroundImage = m_currentType == 2 ? m_singleLineBg : m_twoLineBg;
    m_joinColor = t.speedTipsJoinColor;
    m_textColor = t.speedTipsTextColor;
    m_joinVIP->setNormalColor(m_joinColor);
    m_joinVIP->setHoverColor(m_joinColor);
    update();
}

void SpeedDownloadTipsView::openJoinVIPURL() {
    // The address may carry the sign-in cookie: it is opened, never logged.
    if (pageToOpen && openUrl) openUrl(pageToOpen());
    hide();
}

void SpeedDownloadTipsView::enterEvent(QEnterEvent*) {
    NotificationCenter::defaultCenter().post(kSpeedDownloadMouseEntered, this);
}

void SpeedDownloadTipsView::leaveEvent(QEvent*) { NotificationCenter::defaultCenter().post(kSpeedDownloadMouseExited, this); }

// Accepting the press keeps it from travelling on to the parent widget under the tip.
void SpeedDownloadTipsView::mousePressEvent(QMouseEvent* e) { e->accept(); }

void SpeedDownloadTipsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_backgroundImage.isNull()) p.drawImage(rect(), m_backgroundImage);
    else p.fillRect(rect(), QColor(40, 40, 40, 230));
    p.setFont(pixelFont(12));
    p.setPen(m_textColor);
    const QFontMetricsF fm(p.font());
    if (m_currentType == 2) {
        p.drawText(QRectF(2, (height() - fm.height()) / 2, width() - 4, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_part1);
        return;
    }
    // The first line at the top; the second on the bottom line after the link.
    p.drawText(QRectF(2, 2, width() - 4, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_part1);
    const QRect link = m_joinVIP->geometry();
    // QRect::right() is left + width - 1, hence the + 1: a link 70 wide at x 2 ends at 71 and this
    // text starts at 72.
    p.drawText(QRectF(link.right() + 1, height() - 2 - fm.height(), width(), fm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, m_part2);
}

DownloadIntroduceView::DownloadIntroduceView(QWidget* parent) : QWidget(parent) {}

void DownloadIntroduceView::changeThemeStyle(const DownloadThemeManager& t) {
    ThemeManager& theme = t.theme();
    for (int i = 0; i < 4; ++i) m_pictures[i] = theme.imageForKey(QStringLiteral("DownloadIntroduce%1").arg(i + 1));
    const char* keys[6] = {"DownloadWelcomeOne", "DownloadWelcomeSecond", "DownloadIntroduceCaseOne",
                           "DownloadIntroduceCaseTwo", "DownloadIntroduceCaseThree", "DownloadIntroduceCaseFour"};
    // The order of the keys matters: paintEvent uses colours 0 and 1 for the two headings and 2 to
    // 5 for the captions.
    for (int i = 0; i < 6; ++i) m_colors[i] = theme.colorForKey(QString::fromLatin1(keys[i]));
    update();
}

void DownloadIntroduceView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    p.setFont(pixelFont(30));
    p.setPen(m_colors[0]);
    p.drawText(QRect(0, 0, w, 44), Qt::AlignHCenter | Qt::AlignVCenter, m_welcome);
    p.setFont(pixelFont(18));
    p.setPen(m_colors[1]);
    p.drawText(QRect(0, 50, w, 28), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("离线下载后，没有网络也可以观看"));
    const QStringList cases = {QStringLiteral("在视频页点击离线"), QStringLiteral("在播放器中点击离线"),
                               QStringLiteral("选择要离线的剧集"), QStringLiteral("在这里观看离线视频")};
    // Four cells are centred as a block: at width 800 left is (800 - 600) / 2 = 100. An 80-pixel
    // picture inset by 35 is centred in its 150-pixel cell.
    const int cell = 150, left = (w - 4 * cell) / 2;
    for (int i = 0; i < 4; ++i) {
        const QRect pic(left + i * cell + 35, 100, 80, 80);
        if (!m_pictures[i].isNull()) p.drawImage(pic, m_pictures[i]);
        p.setFont(pixelFont(14));
        p.setPen(m_colors[2 + i]);
        p.drawText(QRect(left + i * cell, 190, cell, 22), Qt::AlignHCenter | Qt::AlignVCenter, cases[i]);
    }
}

void OfflineDownloadView::changeThemeStyle(const DownloadThemeManager& t) {
    m_backgroundColor = t.theme().colorForKey(QStringLiteral("DownloadBk"));
    update();
}

void OfflineDownloadView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Filling just the exposed rectangle is enough, as Qt asks again for other areas when they
    // need painting.
    p.fillRect(e->rect(), m_backgroundColor);
}
