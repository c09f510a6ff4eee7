/*
 * Delivers desktop banners and paints a badge text onto a tray icon. For a banner this object
 * makes itself the default centre's delegate, and the centre's reports are handed on to m_delegate
 * when one is set. A change of badge text or of the attached tray ends in updateTrayIcon, which
 * draws from the saved plain icon, so a new badge is not painted over an old one.
 */
#include "ui/NotifyTip.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

#include <algorithm>

namespace {

constexpr int kIconSize = 64;

}  // namespace

QIcon NotifyTip::applicationIcon() {
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("mediaclient"));
    return icon;
}

NotifyTip* NotifyTip::sharedNotifyTip() {
    // Made on first use and never freed; every caller is on the main thread.
    static NotifyTip* instance = new NotifyTip();
    return instance;
}

void NotifyTip::showUserNotificationTitle(const QString& title, const QString& subTitle,
                                          const QString& informativeText) {
    UserNotification notification;
    notification.title = title;
    notification.subtitle = subTitle;
    notification.informativeText = informativeText;
    UserNotificationCenter* center = UserNotificationCenter::defaultUserNotificationCenter();
    center->setDelegate(this);
    center->deliverNotification(notification);
}

bool NotifyTip::shouldPresentNotification(UserNotificationCenter*, const UserNotification&) { return true; }

void NotifyTip::didDeliverNotification(UserNotificationCenter* center, const UserNotification& notification) {
    if (m_delegate) m_delegate->didDeliverNotification(center, notification);
}

void NotifyTip::didActivateNotification(UserNotificationCenter* center, const UserNotification& notification) {
    if (m_delegate) m_delegate->didActivateNotification(center, notification);
}

void NotifyTip::showNotificaitonInDock(const QString& text) {
    m_badgeLabel = text.isNull() ? QString() : text;
    updateTrayIcon();
}

void NotifyTip::setTrayIcon(QSystemTrayIcon* icon) {
    // The old tray gets its plain picture back, which has to happen before m_attachedBaseIcon is
    // overwritten. A tray deleted in the meantime reads as null through the QPointer and is
    // skipped.
    if (m_attachedTray && m_attachedTray != icon) m_attachedTray->setIcon(m_attachedBaseIcon);
    m_attachedTray = icon;
    m_attachedBaseIcon = icon ? icon->icon() : QIcon();
    // Our own icon would otherwise stay in the tray beside the attached one.
    if (icon && m_ownTray) {
        delete m_ownTray;
        m_ownTray = nullptr;
    }
    updateTrayIcon();
}

QSystemTrayIcon* NotifyTip::trayIcon() const { return m_attachedTray ? m_attachedTray.data() : m_ownTray.data(); }

void NotifyTip::updateTrayIcon() {
    QSystemTrayIcon* tray = m_attachedTray;
    QIcon base = m_attachedBaseIcon;
    if (!tray) {
        // Quietly nothing where the desktop has no tray (as on build machines).
        if (m_badgeLabel.isEmpty()) {
            // Hidden and not deleted, so the next badge can use it again.
            if (m_ownTray) m_ownTray->hide();
            return;
        }
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
        if (!m_ownTray) m_ownTray = new QSystemTrayIcon(this);
        tray = m_ownTray;
        base = applicationIcon();
    }
    if (m_badgeLabel.isEmpty()) {
        tray->setIcon(base);
    } else {
        QImage picture = base.pixmap(kIconSize, kIconSize).toImage();
        // An icon without a picture gives a null image, which badgedImage would return as it is,
        // without the badge. A transparent square lets the badge show alone.
        if (picture.isNull()) {
            picture = QImage(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
        }
        tray->setIcon(QIcon(QPixmap::fromImage(badgedImage(picture, m_badgeLabel))));
    }
    // Whether an attached tray is visible is left to its owner.
    if (tray == m_ownTray) tray->show();
}

QImage NotifyTip::badgedImage(const QImage& base, const QString& text) {
    if (text.isEmpty() || base.isNull()) return base;
    QImage image = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal side = std::min(image.width(), image.height());
    // The pill is half as high as the icon's shorter side. For a 64 by 64 icon that is 32, with a
    // font of 22 pixels (22.4 cut down) and 19.2 of side padding, so text may take 44.8 and the
    // widest pill is 44.8 + 19.2 = 64.
    const qreal height = side * 0.5;

    QFont font = QApplication::font();
    font.setBold(true);
    // Qt accepts only pixel sizes above zero, and a tiny icon would round down to 0.
    font.setPixelSize(std::max(1, int(height * 0.7)));
    const QFontMetricsF metrics(font);
    // Long texts are cut with an ellipsis so that the pill stays on the icon.
    const qreal maxTextWidth = image.width() - height * 0.6;
    const QString shown = metrics.elidedText(text, Qt::ElideRight, maxTextWidth);
    // Never narrower than high: with corner radii of half the height, a short text such as one
    // digit then sits in a full circle.
    const qreal width = std::max(height, metrics.horizontalAdvance(shown) + height * 0.6);
    const QRectF pill(image.width() - width, 0, width, height);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(pill, height / 2, height / 2);
    painter.fillPath(path, QColor(0xe5, 0x2d, 0x27));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, shown);
    return image;
}
