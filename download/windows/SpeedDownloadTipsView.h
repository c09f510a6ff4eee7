#pragma once

#include "ui/ColorTextButton.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class DownloadThemeManager;

// The membership order page of the speed-up offer, and the page opened for it.
namespace SpeedUpLink {
// The offered product, the client platform and the entry point (16 hex digits each).
struct Offer {
    QString pid = QStringLiteral("a0226bd958843452");
    QString platform = QStringLiteral("b6c13e26323c537d");
    QString fc = QStringLiteral("8b62f46e7d0c1f35");
};
QUrl orderPage(const QString& vipHost, const Offer& offer = Offer());
// Signed in, the account's relogin page carrying the order page and the
// sign-in cookie, both percent-encoded, and only over https; otherwise the
// order page itself, so the cookie never travels in clear.
QUrl pageToOpen(const QString& vipHost, const QString& accountHost, const std::optional<QString>& authcookie,
                const Offer& offer = Offer());
}  // namespace SpeedUpLink

// The tip beside a row's speed-up button: the trial running (0), used up this
// week (1), or on offer (2); the two-line kinds link to the order page.
class SpeedDownloadTipsView : public QWidget {
    Q_OBJECT
public:
    explicit SpeedDownloadTipsView(QWidget* parent = nullptr);
    unsigned currentType() const { return m_currentType; }
    void setShowTextType(unsigned type);
    void changeThemeStyle(const DownloadThemeManager& theme);
    QString showTextPart1() const { return m_part1; }
    QString showTextPart2() const { return m_part2; }
    ColorTextButton* joinVIP() const { return m_joinVIP; }
    // Opens the page of the offer (the page decides which, see SpeedUpLink).
    std::function<QUrl()> pageToOpen;
    std::function<void(const QUrl&)> openUrl;
    void openJoinVIPURL();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QPointer<ColorTextButton> m_joinVIP;
    QImage m_backgroundImage, m_twoLineBg, m_singleLineBg;
    QString m_part1, m_part2;
    unsigned m_currentType = 2;
    QColor m_joinColor = QColor(69, 176, 0), m_textColor = Qt::white;
};

// The introduction shown while the download list is empty.
class DownloadIntroduceView : public QWidget {
    Q_OBJECT
public:
    explicit DownloadIntroduceView(QWidget* parent = nullptr);
    QString welcomeIndexText() const { return m_welcome; }
    void setWelcomeIndexText(const QString& text) { m_welcome = text; update(); }
    void changeThemeStyle(const DownloadThemeManager& theme);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_welcome;
    QImage m_pictures[4];
    QColor m_colors[6];
};

// The page's root view: it paints the page background.
class OfflineDownloadView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void changeThemeStyle(const DownloadThemeManager& theme);
    QColor backgroundColor() const { return m_backgroundColor; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_backgroundColor = Qt::white;
};
